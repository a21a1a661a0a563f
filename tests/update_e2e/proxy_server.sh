#!/usr/bin/env bash
# A throw-away squid on loopback for the update tests (never on its usual port):
#   start DIR | stop DIR
# DIR/port: plain proxy, no credentials asked; DIR/port_basic: asks for Basic (user "ana",
# password "s3cret", checked by squid's basic_ncsa_auth). Both allow only CONNECT and GET from
# loopback, cache nothing, and log each request to DIR/access.log.
set -euo pipefail
action=$1 dir=$(mkdir -p "$2" && cd "$2" && pwd)
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
stop() {
  if [ -f "$dir/squid.pid" ]; then
    kill "$(cat "$dir/squid.pid")" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$(cat "$dir/squid.pid")" 2>/dev/null || break; sleep 0.1; done
    rm -f "$dir/squid.pid"
  fi
}
case $action in
  start)
    stop
    rm -f "$dir"/*.log "$dir"/port*
    chmod 777 "$dir"
    port=$(free_port) basic=$(free_port)
    printf 'ana:%s\n' "$(openssl passwd -apr1 s3cret)" >"$dir/passwd"
    chmod 644 "$dir/passwd"
    cat >"$dir/squid.conf" <<CONF
http_port 127.0.0.1:$port name=open
http_port 127.0.0.1:$basic name=basic
pid_filename $dir/squid.pid
access_log stdio:$dir/access.log
cache_log $dir/cache.log
cache_store_log none
coredump_dir $dir
cache deny all
cache_mem 8 MB
shutdown_lifetime 0 seconds
auth_param basic program /usr/lib/squid/basic_ncsa_auth $dir/passwd
auth_param basic realm updates
acl open_port myportname open
acl basic_port myportname basic
acl loopback src 127.0.0.0/8
acl users proxy_auth REQUIRED
acl CONNECT method CONNECT
http_access deny !loopback
http_access allow open_port
http_access allow basic_port users
http_access deny all
CONF
    squid -f "$dir/squid.conf"
    # Ready once both ports answer.
    for _ in $(seq 100); do
      if python3 -c 'import socket,sys; [socket.create_connection(("127.0.0.1", int(p)), 1).close() for p in sys.argv[1:]]' "$port" "$basic" 2>/dev/null; then
        echo "$port" >"$dir/port"
        echo "$basic" >"$dir/port_basic"
        exit 0
      fi
      sleep 0.1
    done
    echo "squid did not start:" >&2
    cat "$dir/cache.log" >&2 || true
    exit 1
    ;;
  stop) stop ;;
  *) echo "usage: $0 start DIR | stop DIR" >&2; exit 2 ;;
esac
