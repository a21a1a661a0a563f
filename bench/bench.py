#!/usr/bin/env python3
"""Launcher benchmarks: figures only, never pass/fail. Run bench/build-tools.sh first.

  bench/bench.py download [MiB] [pairs]   get-file vs curl into a file, against nginx on loopback
  bench/bench.py https [MiB] [pairs]      the same over TLS (nginx with a test CA's certificate)
  bench/bench.py memory [MiB] [pairs]     get-file into memory vs curl into tmpfs (/dev/shm)
  bench/bench.py memory-null [MiB] [pairs]  the same vs curl into /dev/null (keeps nothing)
  bench/bench.py update [MiB] [pairs]     the launcher updating a jar vs curl + cp
  bench/bench.py update-durable [MiB] [pairs]  the same vs curl + sync + cp + sync (as flushed)
  bench/bench.py update-signed [MiB] [pairs]   a signed update (check, signature, digest while
                                          downloading, durable install) vs curl + sha256sum + cp + sync
  bench/bench.py update-proxy [MiB] [pairs]    the same signed update through a squid on loopback
                                          vs curl -x + sha256sum + cp + sync through that squid
  bench/bench.py update-progress [MiB] [pairs]  the launcher updating with its wait window and
                                          progress bar on a virtual display vs with no display
  bench/bench.py update-resume [MiB] [runs]  the launcher killed outright (SIGKILL) once half the
                                          jar has arrived on a 10 MiB/s link: the share of the jar
                                          the next start fetches (target <= 55%)
  bench/bench.py startup [runs]           exec to the Java start, minus the 1 s start timer
  bench/bench.py idle [seconds]           CPU time, wake-ups and peak RSS while watching
  bench/bench.py footprint                executable sizes
  bench/bench.py update-delta [MiB] [runs]  the fat jar of zip-delta (60 MiB or more) updated
                                          through a 10 MiB/s relay (bench/rate_relay.py, one
                                          bucket for every connection): the whole update vs the
                                          differential one from an installed version 1
  bench/bench.py zip-delta [MiB] [module] [descriptors]  a fat jar of MiB or more made from the
                                          system Java's modules, version 2 with one module's
                                          classes changed and every entry newly dated: what the
                                          zip-aware plan (bench/zip_delta.cpp) fetches

Big files live under build/bench/ and are deleted at the end of each run (--keep keeps them).
"""
import hashlib
import filecmp
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NATIVE = os.path.join(ROOT, "build", "native")
WORK = os.path.join(ROOT, "build", "bench")
LAUNCHER = os.path.join(NATIVE, "bin", "orvex-launcher")
GET_FILE = os.path.join(NATIVE, "bench", "get-file")
BENCH_JAVA = os.path.join(NATIVE, "bench", "bench-java")
START_TIMER_S = 1.0  # the main form's start timer, part of the product's own behaviour
KEEP = "--keep" in sys.argv
ARGS = [a for a in sys.argv[1:] if a != "--keep"]


def ratio(ours, theirs):
    """ours / theirs; a time too short for the clock to see (the smoke run's tiny sizes) gives inf."""
    return ours / theirs if theirs > 0 else float("inf")


def median(values):
    return statistics.median(values)


class Nginx:
    def __init__(self, tls=False):
        self.dir = os.path.join(WORK, "nginx")
        self.ca = None
        extra = []
        if tls:
            # Certificates made for the run, as the tests make them.
            certs = os.path.join(WORK, "tls")
            subprocess.run([os.path.join(ROOT, "tests", "support", "make_certs.sh"), certs],
                           check=True)
            self.ca = os.path.join(certs, "ca.pem")
            extra = ["good", os.path.join(certs, "good.pem"), os.path.join(certs, "good.key")]
        subprocess.run([os.path.join(ROOT, "scripts", "nginx.sh"), "start", self.dir] + extra,
                       check=True)
        with open(os.path.join(self.dir, "port")) as f:
            self.port = int(f.read())
        self.tls_port = None
        if tls:
            with open(os.path.join(self.dir, "tls_port")) as f:
                self.tls_port = int(f.read())
        self.root = os.path.join(self.dir, "root")

    def put_random(self, name, mib):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path) or os.path.getsize(path) != mib << 20:
            with open(path, "wb") as out:
                for _ in range(mib):
                    out.write(os.urandom(1 << 20))
        return path

    def put_jar(self, name, mib):
        """A real jar (a zip) of about `mib` MiB: one stored entry of random bytes per MiB, so it
        neither compresses nor fails the launcher's check that an update is a whole archive."""
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if os.path.exists(path) and zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as jar:
                if sum(entry.file_size for entry in jar.infolist()) == mib << 20:
                    return path
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as jar:
            jar.writestr("META-INF/MANIFEST.MF", "")
            for i in range(mib):
                jar.writestr("data/%05d.bin" % i, os.urandom(1 << 20))
        return path

    def put_text(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(text)

    def url(self, name):
        if self.tls_port:
            return "https://localhost:%d/%s" % (self.tls_port, name)
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def stop(self):
        subprocess.run([os.path.join(ROOT, "scripts", "nginx.sh"), "stop", self.dir], check=True)


class Squid:
    """A throw-away squid on a free loopback port (never its usual one), with a minimal config in
    a temp dir. It caches nothing: both sides fetch the same object in every pair, and with a
    cache whoever went second would read squid's copy instead of nginx's, so the order in a pair
    would decide the figure; a 256 MiB object is beyond squid's default object size limit anyway.
    Each request is logged, so a run can show that the transfers really went through it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="squid-", dir=WORK)
        os.chmod(self.dir, 0o777)  # squid started as root writes its logs as its own user
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.access_log = os.path.join(self.dir, "access.log")
        conf = os.path.join(self.dir, "squid.conf")
        with open(conf, "w") as f:
            f.write("http_port 127.0.0.1:%d\n"
                    "pid_filename %s/squid.pid\n"
                    "access_log stdio:%s\n"
                    "cache_log %s/cache.log\n"
                    "cache_store_log none\n"
                    "coredump_dir %s\n"
                    "cache deny all\n"
                    "cache_mem 8 MB\n"
                    "shutdown_lifetime 0 seconds\n"
                    "acl loopback src 127.0.0.0/8\n"
                    "http_access allow loopback\n"
                    "http_access deny all\n"
                    % (self.port, self.dir, self.access_log, self.dir, self.dir))
        # In the foreground (-N), so that this process owns it and stops it by its id.
        self.process = subprocess.Popen(["squid", "-N", "-f", conf], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    raise SystemExit("squid did not start")
                time.sleep(0.05)
        self.url = "http://127.0.0.1:%d" % self.port

    def requests(self, path, wanted=None):
        """How many requests for a URL ending in `path` squid has logged. squid logs a request
        once it has ended, which may come just after its client has the last byte: with `wanted`,
        waits a bounded while for that many."""
        deadline = time.monotonic() + 5
        while True:
            count = 0
            if os.path.exists(self.access_log):
                with open(self.access_log) as f:
                    count = sum(1 for line in f
                                if len(line.split()) > 6 and line.split()[6].endswith(path))
            if wanted is None or count >= wanted or time.monotonic() > deadline:
                return count
            time.sleep(0.02)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def timed(command):
    """Wall seconds and peak RSS (KiB) of one command, by /usr/bin/time."""
    result = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(command), result.stderr))
    line = [l for l in result.stderr.splitlines() if l.startswith("TIME ")][-1]
    _, wall, rss = line.split()
    return float(wall), int(rss)


def drop_file(path):
    if os.path.exists(path):
        os.remove(path)


def paired_download(mib, pairs, to_memory, curl_target=None, tls=False):
    os.makedirs(WORK, exist_ok=True)
    server = Nginx(tls)
    name = "big-%d.bin" % mib
    source = server.put_random(name, mib)
    url = server.url(name)
    out = os.path.join(WORK, "download.out")
    ours = [GET_FILE, url, "-" if to_memory else out] + ([server.ca] if tls else [])
    curl = ["curl", "-s", "-o", curl_target or out] + (["--cacert", server.ca] if tls else []) + [url]
    rows = []
    try:
        for i in range(pairs):
            pair = {}
            # Alternate who goes first so that neither always meets a warmer cache.
            for who in (("ours", "curl") if i % 2 == 0 else ("curl", "ours")):
                drop_file(out)
                if curl_target and curl_target != "/dev/null":
                    drop_file(curl_target)
                pair[who] = timed(ours if who == "ours" else curl)
                if not to_memory and os.path.getsize(out) != mib << 20:
                    raise SystemExit("%s wrote a wrong size" % who)
            rows.append(pair)
            print("pair %d: ours %.2f s %d KiB | curl %.2f s %d KiB | ratio %.3f" % (
                i + 1, pair["ours"][0], pair["ours"][1], pair["curl"][0], pair["curl"][1],
                ratio(pair["ours"][0], pair["curl"][0])), flush=True)
    finally:
        drop_file(out)
        if curl_target and curl_target != "/dev/null":
            drop_file(curl_target)
        server.stop()
        if not KEEP:
            drop_file(source)
    ours_wall = median([r["ours"][0] for r in rows])
    curl_wall = median([r["curl"][0] for r in rows])
    print("median wall: ours %.2f s, curl %.2f s, ratio %.3f (median of pair ratios %.3f)" % (
        ours_wall, curl_wall, ratio(ours_wall, curl_wall),
        median([ratio(r["ours"][0], r["curl"][0]) for r in rows])))
    print("median peak RSS: ours %.1f MiB, curl %.1f MiB" % (
        median([r["ours"][1] for r in rows]) / 1024, median([r["curl"][1] for r in rows]) / 1024))


class Install:
    """An install directory: the built launcher, the bench Java as the private runtime, settings."""

    def __init__(self, settings):
        self.dir = tempfile.mkdtemp(prefix="orvex-bench-", dir=WORK)
        self.launcher = os.path.join(self.dir, "orvex-launcher")
        shutil.copy2(LAUNCHER, self.launcher)
        os.makedirs(os.path.join(self.dir, "jre", "bin"))
        shutil.copy2(BENCH_JAVA, os.path.join(self.dir, "jre", "bin", "java"))
        with open(os.path.join(self.dir, "setup.properties"), "w") as f:
            f.write(settings)
        with open(os.path.join(self.dir, "AppRunner.jar"), "wb") as f:
            f.write(b"PK installed")
        os.utime(os.path.join(self.dir, "AppRunner.jar"), (time.time() - 3600,) * 2)
        self.stamp = os.path.join(self.dir, "java-start")
        self.data = os.path.join(self.dir, "userdata")

    def start(self, java_ms, display=None, fresh=True):
        """Starts the launcher; returns it and the monotonic time (ns) just before. With a
        display the wait window (and its progress bar) is shown there. `fresh` starts from an
        empty data directory; otherwise what the last run left there stays."""
        drop_file(self.stamp)
        if fresh:
            shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data, exist_ok=True)
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # no wait window: the download itself is measured
        if display:
            env["DISPLAY"] = display
        env.update(XDG_DATA_HOME=self.data, ORVEX_BENCH_STAMP=self.stamp,
                   ORVEX_BENCH_JAVA_MS=str(java_ms))
        t0 = time.monotonic_ns()
        process = subprocess.Popen([self.launcher], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        return process, t0

    def java_started(self, limit_s=600):
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            if os.path.exists(self.stamp):
                with open(self.stamp) as f:
                    text = f.read()
                if text.endswith("\n"):
                    return int(text.split()[0])
            time.sleep(0.0005)
        raise SystemExit("the Java stand-in was never started")

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def end(process):
    process.send_signal(signal.SIGTERM)  # a close request
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def update(mib, pairs, durable=False):
    os.makedirs(WORK, exist_ok=True)
    server = Nginx()
    server.put_text("upd/version.txt", "2\n")
    source = server.put_jar("upd/AppRunner.tmp", mib)
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=1\nurl=%s\nversion=1\n"
                      % server.url("upd/"))
    tmp = os.path.join(WORK, "curl.tmp")
    jar = os.path.join(WORK, "curl.jar")
    rows = []
    try:
        for i in range(pairs):
            pair = {}
            for who in (("ours", "curl") if i % 2 == 0 else ("curl", "ours")):
                if who == "ours":
                    process, t0 = install.start(0)
                    started = install.java_started()
                    rss = status_kib(process.pid, "VmHWM")
                    end(process)
                    installed = os.path.join(install.data, ".AppRunner", "AppRunner.jar")
                    if os.path.getsize(installed) != os.path.getsize(source):
                        raise SystemExit("the launcher did not install the update")
                    pair[who] = ((started - t0) / 1e9 - START_TIMER_S, rss)
                else:
                    drop_file(tmp)
                    drop_file(jar)
                    t0 = time.monotonic_ns()
                    subprocess.run(["curl", "-s", "-o", tmp, server.url("upd/AppRunner.tmp")],
                                   check=True)
                    if durable:  # flushed as the launcher flushes its download and copy
                        subprocess.run(["sync", tmp], check=True)
                    subprocess.run(["cp", tmp, jar], check=True)
                    if durable:
                        subprocess.run(["sync", jar], check=True)
                    pair[who] = ((time.monotonic_ns() - t0) / 1e9, 0)
            rows.append(pair)
            print("pair %d: launcher %.2f s (peak RSS %d KiB) | curl + cp%s %.2f s | ratio %.3f" % (
                i + 1, pair["ours"][0], pair["ours"][1], " + sync" if durable else "", pair["curl"][0],
                ratio(pair["ours"][0], pair["curl"][0])), flush=True)
    finally:
        drop_file(tmp)
        drop_file(jar)
        install.remove()
        server.stop()
        if not KEEP:
            drop_file(source)
    ours = median([r["ours"][0] for r in rows])
    theirs = median([r["curl"][0] for r in rows])
    print("median: launcher %.2f s (start timer taken off), curl + cp%s %.2f s, ratio %.3f "
          "(median of pair ratios %.3f); launcher peak RSS %.1f MiB" % (
              ours, " + sync" if durable else "", theirs, ratio(ours, theirs), median([ratio(r["ours"][0], r["curl"][0]) for r in rows]),
              median([r["ours"][1] for r in rows]) / 1024))


def update_signed(mib, pairs, through_proxy=False):
    """The whole signed update against doing the same checks by hand: curl, sha256sum, cp, sync.
    With `through_proxy` both go through the same squid on loopback."""
    os.makedirs(WORK, exist_ok=True)
    server = Nginx()
    keys = tempfile.mkdtemp(prefix="keys-", dir=WORK)
    key = os.path.join(keys, "key.pem")  # made for this run only, removed afterwards
    pub = os.path.join(keys, "pub.pem")
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key],
                   check=True)
    subprocess.run(["openssl", "ec", "-in", key, "-pubout", "-out", pub], check=True,
                   stderr=subprocess.DEVNULL)
    source = server.put_jar("signed-source/app.jar", mib)
    published = os.path.join(server.root, "signed")
    subprocess.run([os.path.join(ROOT, "scripts", "publish.sh"), source, "2", key, published],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(published, "version.txt")) as f:
        sha = f.read().split("sha256=")[1].split()[0]
    proxy = Squid() if through_proxy else None
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=1\nurl=%s\nversion=1\n"
                      "publicKey=pub.pem\n%s" % (server.url("signed/"),
                                                  "proxy=%s\n" % proxy.url if proxy else ""))
    shutil.copy2(pub, os.path.join(install.dir, "pub.pem"))
    tmp = os.path.join(WORK, "curl.tmp")
    jar = os.path.join(WORK, "curl.jar")
    curl = ["curl", "-s"] + (["-x", proxy.url] if proxy else [])
    what = "curl%s + sha256sum + cp + sync" % (" -x" if proxy else "")
    rows = []
    try:
        for i in range(pairs):
            pair = {}
            for who in (("ours", "curl") if i % 2 == 0 else ("curl", "ours")):
                seen = proxy.requests("/signed/AppRunner.tmp") if proxy else 0
                if who == "ours":
                    process, t0 = install.start(0)
                    started = install.java_started()
                    rss = status_kib(process.pid, "VmHWM")
                    end(process)
                    installed = os.path.join(install.data, ".AppRunner", "AppRunner.jar")
                    if not os.path.exists(installed) or os.path.getsize(installed) != os.path.getsize(source):
                        raise SystemExit("the launcher did not install the signed update")
                    pair[who] = ((started - t0) / 1e9 - START_TIMER_S, rss)
                else:
                    drop_file(tmp)
                    drop_file(jar)
                    t0 = time.monotonic_ns()
                    subprocess.run(curl + ["-o", tmp, server.url("signed/AppRunner.tmp")],
                                   check=True)
                    out = subprocess.run(["sha256sum", tmp], check=True, capture_output=True,
                                         text=True).stdout
                    if out.split()[0] != sha:
                        raise SystemExit("curl's copy does not match its digest")
                    subprocess.run(["cp", tmp, jar], check=True)
                    subprocess.run(["sync", jar], check=True)
                    pair[who] = ((time.monotonic_ns() - t0) / 1e9, 0)
                if proxy and proxy.requests("/signed/AppRunner.tmp", seen + 1) != seen + 1:
                    raise SystemExit("%s did not fetch the jar through the proxy" % who)
            rows.append(pair)
            print("pair %d: launcher %.2f s (peak RSS %d KiB) | %s %.2f s | ratio %.3f" % (
                i + 1, pair["ours"][0], pair["ours"][1], what, pair["curl"][0],
                ratio(pair["ours"][0], pair["curl"][0])), flush=True)
    finally:
        drop_file(tmp)
        drop_file(jar)
        install.remove()
        if proxy:
            proxy.stop()
        server.stop()
        shutil.rmtree(keys, ignore_errors=True)
        if not KEEP:
            shutil.rmtree(published, ignore_errors=True)
            drop_file(source)
    ours = median([r["ours"][0] for r in rows])
    theirs = median([r["curl"][0] for r in rows])
    print("median: launcher %.2f s (start timer taken off), %s %.2f s, "
          "ratio %.3f (median of pair ratios %.3f); launcher peak RSS %.1f MiB" % (
              ours, what, theirs, ratio(ours, theirs), median([ratio(r["ours"][0], r["curl"][0]) for r in rows]),
              median([r["ours"][1] for r in rows]) / 1024))


def update_progress(mib, pairs):
    """The same update with the wait window repainting its bar (at most ten times a second) on
    a virtual display, against no display at all (no window, nothing painted)."""
    os.makedirs(WORK, exist_ok=True)
    displayfd = os.path.join(WORK, "xvfb.display")
    with open(displayfd, "w") as out:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], stdout=out, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.getsize(displayfd) > 0:
            break
        time.sleep(0.05)
    with open(displayfd) as f:
        display = ":" + f.read().strip()
    server = Nginx()
    server.put_text("upd/version.txt", "2\n")
    source = server.put_jar("upd/AppRunner.tmp", mib)
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=1\nurl=%s\nversion=1\n"
                      % server.url("upd/"))
    rows = []
    try:
        for i in range(pairs):
            pair = {}
            for who in (("window", "none") if i % 2 == 0 else ("none", "window")):
                process, t0 = install.start(0, display if who == "window" else None)
                started = install.java_started()
                end(process)
                installed = os.path.join(install.data, ".AppRunner", "AppRunner.jar")
                if os.path.getsize(installed) != os.path.getsize(source):
                    raise SystemExit("the launcher did not install the update")
                pair[who] = ((started - t0) / 1e9 - START_TIMER_S, download_ms(install) / 1e3)
            rows.append(pair)
            print("pair %d: with window and bar %.2f s (transfer %.3f s) | without display %.2f s "
                  "(transfer %.3f s) | ratio %.3f, transfer ratio %.3f" % (
                      i + 1, pair["window"][0], pair["window"][1], pair["none"][0], pair["none"][1],
                      ratio(pair["window"][0], pair["none"][0]), ratio(pair["window"][1], pair["none"][1])),
                  flush=True)
    finally:
        install.remove()
        server.stop()
        xvfb.terminate()
        xvfb.wait()
        drop_file(displayfd)
        if not KEEP:
            drop_file(source)
    for k, what in ((0, "update (start timer taken off)"), (1, "transfer (the log's download ms)")):
        window = median([r["window"][k] for r in rows])
        none = median([r["none"][k] for r in rows])
        print("median %s: with window and bar %.3f s, without display %.3f s, ratio %.3f "
              "(median of pair ratios %.3f)" % (what, window, none, ratio(window, none),
                                                 median([ratio(r["window"][k], r["none"][k]) for r in rows])))


def update_resume(mib, runs):
    """Per run: a launcher killed outright (SIGKILL, no chance to tidy up) once its .tmp holds
    half the jar, on a 10 MiB/s link (nginx's limit_rate on the jar's location; one connection;
    slower for a jar under 40 MiB), then a second start that must go on from the kept part. The
    figure is what the second start fetched, as a share of the jar: its log's bytes, checked
    against nginx's access log."""
    os.makedirs(WORK, exist_ok=True)
    server = Nginx()
    # A small jar (the smoke run's) would pass whole through the socket buffers before the kill
    # could land at half: it gets a link slow enough to take about four seconds.
    rate = "10m" if mib >= 40 else "%dk" % (mib * 256)
    base = "link/%s/upd-resume/" % rate
    source = server.put_jar(base + "AppRunner.tmp", mib)
    size = os.path.getsize(source)
    digest = hashlib.sha256()
    with open(source, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    server.put_text(base + "version.txt", "2\nsize=%d\nsha256=%s\n" % (size, digest.hexdigest()))
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=1\nurl=%s\nversion=1\n"
                      % server.url(base))
    data = os.path.join(install.data, ".AppRunner")
    tmp = os.path.join(data, "AppRunner.tmp")
    access_log = os.path.join(server.dir, "access.log")
    shares = []
    try:
        for i in range(runs):
            process, _ = install.start(0)
            deadline = time.monotonic() + 600
            while not os.path.exists(tmp) or os.path.getsize(tmp) < size // 2:
                if process.poll() is not None:
                    raise SystemExit("the launcher ended before half the jar arrived")
                if time.monotonic() > deadline:
                    raise SystemExit("half the jar never arrived")
                time.sleep(0.001)
            process.kill()
            process.wait()
            kept = os.path.getsize(tmp)
            logged = os.path.getsize(access_log) if os.path.exists(access_log) else 0
            process, t0 = install.start(0, fresh=False)
            started = install.java_started()
            end(process)
            if not filecmp.cmp(os.path.join(data, "AppRunner.jar"), source, shallow=False):
                raise SystemExit("the resumed run did not install the published jar")
            fields = download_fields(install)
            fetched = int(fields["bytes"])
            with open(access_log) as f:
                f.seek(logged)
                served = [int(m.group(2)) for m in re.finditer(
                    r'"GET /%sAppRunner.tmp HTTP/1.1" (\d{3}) (\d+)' % base, f.read())]
            share = fetched / size
            shares.append(share)
            print("run %d: killed with %d of %d bytes kept (%.1f%%); the next start resumed from %s "
                  "and fetched %d bytes (nginx sent %d): %.1f%% of the jar, %.2f s to the Java start "
                  "(start timer taken off)" % (
                      i + 1, kept, size, 100.0 * kept / size, fields.get("resumedFrom", "0"),
                      fetched, sum(served), 100 * share, (started - t0) / 1e9 - START_TIMER_S),
                  flush=True)
    finally:
        install.remove()
        server.stop()
        if not KEEP:
            drop_file(source)
    print("median share of the jar fetched by the resumed start: %.1f%% (target <= 55%%), "
          "nginx limit_rate %s" % (100 * median(shares), rate))


def download_fields(install):
    """The fields of the launcher's successful "download" line."""
    log = os.path.join(install.data, ".AppRunner", "orvex-launcher.log")
    with open(log) as f:
        for line in f:
            if " download " in line and " ok=1" in line:
                return dict(word.split("=", 1) for word in line.split() if "=" in word)
    raise SystemExit("no download in the launcher's log")


def download_ms(install):
    """The transfer's time as the launcher logged it (its "download" line)."""
    log = os.path.join(install.data, ".AppRunner", "orvex-launcher.log")
    with open(log) as f:
        for line in f:
            if " download " in line and " ok=1" in line:
                return int(line.split(" ms=")[1].split()[0])
    raise SystemExit("no download in the launcher's log")


def startup(runs):
    os.makedirs(WORK, exist_ok=True)
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nurl=0\n")
    values = []
    try:
        for i in range(runs):
            process, t0 = install.start(0)
            started = install.java_started(30)
            end(process)
            values.append((started - t0) / 1e6 - START_TIMER_S * 1000)
            print("run %d: %.1f ms" % (i + 1, values[-1]), flush=True)
    finally:
        install.remove()
    print("median start-up beyond the start timer: %.1f ms (min %.1f, max %.1f)" % (
        median(values), min(values), max(values)))


def task_counters(pid):
    """CPU nanoseconds and context switches summed over the process's threads."""
    cpu = switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            cpu += int(f.read().split()[0])
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    switches += int(line.split()[1])
    return cpu, switches


def idle(seconds):
    os.makedirs(WORK, exist_ok=True)
    install = Install("[RUN]\nkeepRunning=0\n\n[UPDATE]\nurl=0\n")
    try:
        # Plain run: /proc counters, nothing attached.
        process, _ = install.start((seconds + 30) * 1000)
        install.java_started(30)
        time.sleep(1)
        cpu0, sw0 = task_counters(process.pid)
        time.sleep(seconds)
        cpu1, sw1 = task_counters(process.pid)
        threads = len(os.listdir("/proc/%d/task" % process.pid))
        hwm = status_kib(process.pid, "VmHWM")
        rss = status_kib(process.pid, "VmRSS")
        end(process)
        print("over %d s: CPU %.2f ms, context switches (wake-ups) %d, threads %d" % (
            seconds, (cpu1 - cpu0) / 1e6, sw1 - sw0, threads))
        print("per minute: CPU %.2f ms, wake-ups %.1f" % (
            (cpu1 - cpu0) / 1e6 * 60 / seconds, (sw1 - sw0) * 60 / seconds))
        print("peak RSS (VmHWM) %d KiB = %.2f MiB, RSS now %d KiB" % (hwm, hwm / 1024, rss))
        # Second run under strace: which calls the wake-ups are.
        process, _ = install.start((seconds + 30) * 1000)
        install.java_started(30)
        time.sleep(1)
        log = os.path.join(WORK, "idle-strace.txt")
        subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-c", "-f", "-o", log,
                        "-p", str(process.pid)])
        end(process)
        with open(log) as f:
            print("strace -c -f over %d s:\n%s" % (seconds, f.read()))
    finally:
        install.remove()


def footprint():
    work = os.path.join(WORK, "footprint")
    os.makedirs(work, exist_ok=True)
    stripped = os.path.join(work, "orvex-launcher")
    subprocess.run(["strip", "-o", stripped, LAUNCHER], check=True)
    print("Linux %s: %d bytes as built, %d bytes stripped (%.2f MiB)" % (
        os.path.relpath(LAUNCHER, ROOT), os.path.getsize(LAUNCHER), os.path.getsize(stripped),
        os.path.getsize(stripped) / 2**20))
    exe = os.path.join(ROOT, "build", "win", "bin", "orvex-launcher.exe")
    if os.path.exists(exe):
        stripped_exe = os.path.join(work, "orvex-launcher.exe")
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", stripped_exe, exe], check=True)
        dlls = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True,
                              text=True).stdout
        names = sorted({l.split()[-1] for l in dlls.splitlines() if "DLL Name" in l})
        print("Windows %s: %d bytes as built, %d bytes stripped (%.2f MiB); imports %s" % (
            os.path.relpath(exe, ROOT), os.path.getsize(exe), os.path.getsize(stripped_exe),
            os.path.getsize(stripped_exe) / 2**20, ", ".join(names)))
    else:
        print("no Windows build (scripts/build.sh win)")


JMODS = "/usr/lib/jvm/java-17-openjdk-amd64/jmods"
ZIP_DELTA = os.path.join(NATIVE, "bench", "zip-delta")


def fat_jar_sources(mib, wanted):
    """(module, entry name, bytes) of the modules' classes and native libraries, modules in name
    order, until their compressed size reaches `mib` MiB (all of them when they do not); the
    module `wanted` is always among them."""
    import glob
    found, names, compressed = [], set(), 0
    for path in sorted(glob.glob(os.path.join(JMODS, "*.jmod"))):
        module = os.path.basename(path)[:-len(".jmod")]
        if compressed >= mib << 20 and module != wanted:
            continue
        with zipfile.ZipFile(path) as jmod:
            for info in jmod.infolist():
                section, _, rest = info.filename.partition("/")
                if info.is_dir() or section not in ("classes", "lib") or not rest:
                    continue
                # A fat jar keeps classes at its root and bundles native libraries by module.
                name = rest if section == "classes" else "native/%s/%s" % (module, rest)
                if name in names:
                    continue
                names.add(name)
                found.append((module, name, jmod.read(info)))
                compressed += info.compress_size
    return found


def write_fat_jar(path, sources, stamp, changed_module, descriptors):
    """Deflated entries, as build tools write them. With `descriptors` the jar is written as a
    stream, so every entry has zeros in its local header and a data descriptor after its data."""
    def entries(jar):
        manifest = zipfile.ZipInfo("META-INF/MANIFEST.MF", stamp)
        manifest.compress_type = zipfile.ZIP_DEFLATED
        jar.writestr(manifest, "Manifest-Version: 1.0\r\nMain-Class: app.Main\r\n\r\n")
        for module, name, data in sources:
            if module == changed_module and name.endswith(".class"):
                # A new release of the library: each class differs (here its minor version).
                data = data[:4] + bytes([data[4] ^ 1]) + data[5:]
            info = zipfile.ZipInfo(name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            jar.writestr(info, data)

    if descriptors:
        class Unseekable:
            def __init__(self, out):
                self.out = out
            def write(self, data):
                return self.out.write(data)
            def flush(self):
                self.out.flush()
        with open(path, "wb") as out:
            with zipfile.ZipFile(Unseekable(out), "w") as jar:
                entries(jar)
    else:
        with zipfile.ZipFile(path, "w") as jar:
            entries(jar)


def zip_delta(mib, module="jdk.javadoc", descriptors=False):
    work = os.path.join(WORK, "zip-delta")
    os.makedirs(work, exist_ok=True)
    sources = fat_jar_sources(mib, module)
    if module not in {m for m, _, _ in sources}:
        raise SystemExit("module %s is not among the jar's sources" % module)
    v1, v2 = os.path.join(work, "app-1.jar"), os.path.join(work, "app-2.jar")
    try:
        started = time.monotonic()
        write_fat_jar(v1, sources, (2026, 11, 2, 10, 0, 0), None, descriptors)
        write_fat_jar(v2, sources, (2026, 12, 9, 16, 30, 0), module, descriptors)
        made = time.monotonic() - started
        changed = sum(1 for m, n, _ in sources if m == module and n.endswith(".class"))
        print("jars: %d entries, %.1f MiB and %.1f MiB, deflated%s; version 2 changes the %d "
              "classes of %s (%.1f %% of the entries) and dates every entry anew (made in %.0f s)"
              % (len(sources) + 1, os.path.getsize(v1) / 2**20, os.path.getsize(v2) / 2**20,
                 ", data descriptors" if descriptors else "", changed, module,
                 100.0 * changed / (len(sources) + 1), made))
        result = subprocess.run([ZIP_DELTA, v1, v2], capture_output=True, text=True)
        if result.returncode != 0:
            raise SystemExit("zip-delta failed: %s%s" % (result.stdout, result.stderr))
        figures = dict(kv.split("=") for kv in result.stdout.split())
        print(result.stdout.strip())
        print("fetched %.2f MiB of %.2f MiB (%s %%) in %s ranges plus the end read with the "
              "directory; %s of %s entries reused; byte-identical: %s"
              % (int(figures["fetched_with_end"]) / 2**20, int(figures["size"]) / 2**20,
                 figures["fetched_pct"], figures["ranges"], figures["reused_entries"],
                 figures["entries"], "yes" if figures["identical"] == "1" else "no"))
    finally:
        if not KEEP:
            drop_file(v1)
            drop_file(v2)


class Relay:
    """bench/rate_relay.py in front of a server port: every connection shares one rate."""

    def __init__(self, port, mib_per_s=10):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "bench", "rate_relay.py"), "127.0.0.1:%d" % port,
             "--rate", str(mib_per_s)], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 2 or line[0] != "port":
            self.stop()
            raise SystemExit("the relay did not start")
        self.port = int(line[1])

    def url(self, name):
        return "http://127.0.0.1:%d/%s" % (self.port, name)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def download_line(install):
    """The fields of the last "download" line of the launcher's log in its data directory."""
    path = os.path.join(install.data, ".AppRunner", "orvex-launcher.log")
    fields = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            # date, time, zone offset, event, then the fields
            if line.split(" ", 4)[3:4] == ["download"]:
                fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
    return fields


def sha256_file(path):
    import hashlib
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def update_delta(mib, runs, module="jdk.javadoc"):
    """The same published jar (version 2 of the zip-delta fat jar: one inner library changed)
    through the relay, to an installation without a usable jar (the whole jar travels) and to
    one holding version 1 (the differential download). Runs alternate who goes first."""
    os.makedirs(WORK, exist_ok=True)
    sources = fat_jar_sources(max(mib, 1), module)
    server = Nginx()
    published = os.path.join(server.root, "delta")
    os.makedirs(published, exist_ok=True)
    v1 = os.path.join(WORK, "delta-app-1.jar")
    v2 = os.path.join(published, "AppRunner.tmp")
    write_fat_jar(v1, sources, (2026, 11, 2, 10, 0, 0), None, False)
    write_fat_jar(v2, sources, (2026, 12, 9, 16, 30, 0), module, False)
    size, sha = os.path.getsize(v2), sha256_file(v2)
    server.put_text("delta/version.txt", "2\nsize=%d\nsha256=%s\n" % (size, sha))
    relay = Relay(server.port)
    settings = ("[RUN]\nkeepRunning=0\n\n[UPDATE]\nappDataUpdate=1\nurl=%s\nversion=1\n"
                % relay.url("delta/"))
    installs = {"whole": Install(settings), "delta": Install(settings)}
    shutil.copy2(v1, os.path.join(installs["delta"].dir, "AppRunner.jar"))
    os.utime(os.path.join(installs["delta"].dir, "AppRunner.jar"), (time.time() - 3600,) * 2)
    print("jar: %d entries, %.1f MiB, version 2 changes the classes of %s; link: 10 MiB/s shared"
          % (len(sources) + 1, size / 2**20, module), flush=True)
    rows = []
    try:
        for i in range(runs):
            row = {}
            for way in (("whole", "delta") if i % 2 == 0 else ("delta", "whole")):
                install = installs[way]
                process, t0 = install.start(0)
                started = install.java_started()
                end(process)
                installed = os.path.join(install.data, ".AppRunner", "AppRunner.jar")
                if not os.path.exists(installed) or sha256_file(installed) != sha:
                    raise SystemExit("the %s update did not install the published jar" % way)
                fields = download_line(install)
                if fields.get("way") != way:
                    raise SystemExit("the %s update went the %s way: %s"
                                     % (way, fields.get("way"), fields))
                row[way] = ((started - t0) / 1e9 - START_TIMER_S, int(fields["fetched"]),
                            int(fields["reused"]))
            rows.append(row)
            print("run %d: whole %.2f s, %.1f MiB fetched | differential %.2f s, %.2f MiB fetched "
                  "(%.2f %%), %.1f MiB reused | time ratio %.3f | byte-identical, verified" % (
                      i + 1, row["whole"][0], row["whole"][1] / 2**20, row["delta"][0],
                      row["delta"][1] / 2**20, 100.0 * row["delta"][1] / size,
                      row["delta"][2] / 2**20, ratio(row["delta"][0], row["whole"][0])),
                  flush=True)
    finally:
        for install in installs.values():
            install.remove()
        relay.stop()
        server.stop()
        if not KEEP:
            drop_file(v1)
            shutil.rmtree(published, ignore_errors=True)
    whole = median([r["whole"][0] for r in rows])
    delta = median([r["delta"][0] for r in rows])
    fetched = median([r["delta"][1] for r in rows])
    print("median: whole %.2f s, differential %.2f s (start timer taken off), time ratio %.3f "
          "(median of run ratios %.3f); fetched %.2f MiB of %.2f MiB = %.2f %%" % (
              whole, delta, ratio(delta, whole),
              median([ratio(r["delta"][0], r["whole"][0]) for r in rows]), fetched / 2**20,
              size / 2**20, 100.0 * fetched / size))


def main():
    if not ARGS:
        raise SystemExit(__doc__)
    kind = ARGS[0]
    if kind == "zip-delta":
        words = ARGS[1:]
        zip_delta(int(words[0]) if words else 64, words[1] if len(words) > 1 else "jdk.javadoc",
                  len(words) > 2 and words[2] == "descriptors")
        return
    rest = [int(a) for a in ARGS[1:]]
    if kind == "download":
        paired_download(*(rest + [1024, 5][len(rest):]), to_memory=False)
    elif kind == "https":
        paired_download(*(rest + [1024, 5][len(rest):]), to_memory=False, tls=True)
    elif kind == "memory":
        paired_download(*(rest + [64, 5][len(rest):]), to_memory=True,
                        curl_target="/dev/shm/orvex-bench.out")
    elif kind == "memory-null":
        paired_download(*(rest + [64, 5][len(rest):]), to_memory=True, curl_target="/dev/null")
    elif kind == "update":
        update(*(rest + [256, 5][len(rest):]))
    elif kind == "update-durable":
        update(*(rest + [256, 5][len(rest):]), durable=True)
    elif kind == "update-signed":
        update_signed(*(rest + [256, 5][len(rest):]))
    elif kind == "update-proxy":
        update_signed(*(rest + [256, 5][len(rest):]), through_proxy=True)
    elif kind == "update-progress":
        update_progress(*(rest + [256, 5][len(rest):]))
    elif kind == "update-resume":
        update_resume(*(rest + [64, 3][len(rest):]))
    elif kind == "update-delta":
        update_delta(*(rest + [64, 3][len(rest):]))
    elif kind == "startup":
        startup(*(rest + [10][len(rest):]))
    elif kind == "idle":
        idle(*(rest + [60][len(rest):]))
    elif kind == "footprint":
        footprint()
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
