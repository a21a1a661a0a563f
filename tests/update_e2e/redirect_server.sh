#!/usr/bin/env bash
# The redirecting servers of the update tests: a throw-away nginx beside the update server
# (scripts/nginx.sh), serving its document root from a second loopback host.
#   start DIR SERVER_DIR TLS_DIR | stop DIR
# DIR/port_first (127.0.0.1, plain) answers /r301/, /r302/, /r307/ and /r308/ with that status
# to the same path on DIR/port_second (127.0.0.2, plain, serving SERVER_DIR/root; /auth/ there
# asks for a password nobody has), /rel/ with a relative hop to /r307/ on itself, and /loop/
# with a hop to itself. DIR/tls_port_down (localhost, TLS with TLS_DIR/good.pem) sends /down/ to
# the second host over plain http. Both plain servers write what each request carried
# (Authorization, Cookie, Cache-Control) to DIR/first.log and DIR/second.log.
set -euo pipefail
action=$1 dir=$(mkdir -p "$2" && cd "$2" && pwd)
free_port() {
  python3 -c 'import socket,sys; s=socket.socket(); s.bind((sys.argv[1], 0)); print(s.getsockname()[1])' "$1"
}
case $action in
  start)
    server=$(cd "$3" && pwd) tls=$(cd "$4" && pwd)
    [ -f "$dir/nginx.pid" ] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    mkdir -p "$dir/tmp"
    rm -f "$dir"/*.log
    first=$(free_port 127.0.0.1) second=$(free_port 127.0.0.2) down=$(free_port 127.0.0.1)
    echo 'nobody:!' >"$dir/htpasswd"
    hops=""
    for status in 301 302 307 308; do
      hops+="
    location ~ ^/r$status/(.*)\$ { return $status http://127.0.0.2:$second/\$1; }"
    done
    cat >"$dir/nginx.conf" <<CONF
daemon on;
master_process on;
worker_processes 1;
user root;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 64; }
http {
  client_body_temp_path $dir/tmp;
  proxy_temp_path $dir/tmp;
  fastcgi_temp_path $dir/tmp;
  uwsgi_temp_path $dir/tmp;
  scgi_temp_path $dir/tmp;
  default_type application/octet-stream;
  log_format carried '\$request_uri status=\$status authorization="\$http_authorization" cookie="\$http_cookie" cache="\$http_cache_control"';
  server {
    listen 127.0.0.1:$first;
    access_log $dir/first.log carried;
    add_header Set-Cookie "sid=first; Path=/" always;$hops
    location ~ ^/rel/(.*)\$ { absolute_redirect off; return 302 /r307/\$1; }
    location /loop/ { return 302 /loop/; }
  }
  server {
    listen 127.0.0.2:$second;
    access_log $dir/second.log carried;
    root $server/root;
    location /auth/ {
      auth_basic "updates";
      auth_basic_user_file $dir/htpasswd;
      alias $server/root/;
    }
  }
  server {
    listen 127.0.0.1:$down ssl;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_certificate $tls/good.pem;
    ssl_certificate_key $tls/good.key;
    access_log $dir/down.log carried;
    location ~ ^/down/(.*)\$ { return 301 http://127.0.0.2:$second/\$1; }
  }
}
CONF
    nginx -c "$dir/nginx.conf" -p "$dir" -e "$dir/error.log"
    echo "$first" >"$dir/port_first"
    echo "$second" >"$dir/port_second"
    echo "$down" >"$dir/tls_port_down"
    ;;
  stop)
    [ -f "$dir/nginx.pid" ] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true
    rm -f "$dir/nginx.pid"
    ;;
  *) echo "usage: $0 start DIR SERVER_DIR TLS_DIR | stop DIR" >&2; exit 2 ;;
esac
