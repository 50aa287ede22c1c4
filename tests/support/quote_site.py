#!/usr/bin/env python3
"""A small quote site on the loopback address for the web download's tests.

    quote_site.py DIR

makes a test CA in DIR (openssl), a server certificate it signs for
127.0.0.1 and a second, self-signed one no test trusts; then serves the
same site over plain HTTP, over HTTPS with the CA's certificate, and over
HTTPS with the untrusted one, each on an ephemeral port of 127.0.0.1, and
writes "HTTP HTTPS ROGUE" (the three ports) to DIR/ports once it listens.
Every request is appended to DIR/requests as "PATH USER-AGENT".

What a request gets is chosen by its symbol (the s= field of the query):
  nonew      the header alone              missing   404
  busy       429 with Retry-After: 1 on the first request, then a history
  broken     500, always                   hang      headers, then silence
  cut        a body cut short              html      an HTML page
  tofile     a redirect to file:///etc/passwd
  loop       a redirect to itself, for ever
  huge       a body of 3 MB (the tests cap the download at 1 MB)
  limit      a text that is no CSV         columns   a CSV of other columns
anything else: a history of every weekday from d1 to d2 (YYYYMMDD), its
prices from the symbol, newest last.
"""
import datetime
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

DIR = sys.argv[1]
LOCK = threading.Lock()
SEEN = {}


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    p = lambda n: os.path.join(DIR, n)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-days", "3650", "-subj", "/CN=Quorvane test CA")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("site.key"), "-out", p("site.csr"),
            "-subj", "/CN=127.0.0.1")
    with open(p("site.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", p("site.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
            "-out", p("site.pem"), "-days", "3650", "-extfile", p("site.ext"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("rogue.key"), "-out", p("rogue.pem"),
            "-days", "3650", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")


def weekdays(d1, d2):
    try:
        a = datetime.datetime.strptime(d1, "%Y%m%d").date()
        b = datetime.datetime.strptime(d2, "%Y%m%d").date()
    except ValueError:
        return []
    out = []
    while a <= b:
        if a.weekday() < 5:
            out.append(a)
        a += datetime.timedelta(days=1)
    return out


def history(symbol, d1, d2):
    base = 10 + sum(map(ord, symbol)) % 50
    lines = ["Date,Open,High,Low,Close,Volume"]
    for i, day in enumerate(weekdays(d1, d2)):
        c = base + (i % 7) * 0.25
        lines.append("%s,%.2f,%.2f,%.2f,%.2f,%d" % (day.isoformat(), c - 0.1, c + 0.5, c - 0.5, c, 1000 + i))
    return ("\n".join(lines) + "\n").encode()


class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="text/csv", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with LOCK:
            with open(os.path.join(DIR, "requests"), "a") as f:
                f.write("%s %s\n" % (self.path, self.headers.get("User-Agent", "")))
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        s = q.get("s", [""])[0]
        d1, d2 = q.get("d1", [""])[0], q.get("d2", [""])[0]
        with LOCK:
            SEEN[s] = SEEN.get(s, 0) + 1
            n = SEEN[s]
        if s == "nonew":
            self.send(200, b"Date,Open,High,Low,Close,Volume\n")
        elif s == "missing":
            self.send(404, b"Not Found\n", "text/plain")
        elif s == "busy" and n == 1:
            self.send(429, b"Too Many Requests\n", "text/plain", [("Retry-After", "1")])
        elif s == "broken":
            self.send(500, b"Internal Server Error\n", "text/plain")
        elif s == "hang":
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"Date,Open,High,Low,Close,Volume\n")
            self.wfile.flush()
            time.sleep(30)
        elif s == "cut":
            body = history(s, d1, d2)
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", str(len(body) + 500))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
        elif s == "html":
            self.send(200, b"<!DOCTYPE html>\n<html><body>Please sign in</body></html>\n", "text/html")
        elif s == "tofile":
            self.send(302, b"", "text/plain", [("Location", "file:///etc/passwd")])
        elif s == "loop":
            self.send(302, b"", "text/plain", [("Location", self.path)])
        elif s == "huge":
            self.send(200, b"Date,Open,High,Low,Close,Volume\n" + b"2026-12-21,1,2,0.5,1.5,100\n" * 120000)
        elif s == "limit":
            self.send(200, b"Exceeded the daily hits limit\n", "text/plain")
        elif s == "columns":
            self.send(200, b"Symbol,Name,Last,Change\nIBM,Intl Business Machines,150.1,0.3\n")
        else:
            self.send(200, history(s, d1, d2))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that hung up on purpose (the size cap, a time-out)


def serve(certificate=None, key=None):
    srv = Server(("127.0.0.1", 0), Site)
    if certificate:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(certificate, key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return srv.server_address[1]


def main():
    make_certificates()
    ports = [serve(), serve(os.path.join(DIR, "site.pem"), os.path.join(DIR, "site.key")),
             serve(os.path.join(DIR, "rogue.pem"), os.path.join(DIR, "rogue.key"))]
    tmp = os.path.join(DIR, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("%d %d %d\n" % tuple(ports))
    os.rename(tmp, os.path.join(DIR, "ports"))
    # Ends with its parent (the test), or after ten minutes at most.
    parent = os.getppid()
    for _ in range(6000):
        if os.getppid() != parent:
            break
        time.sleep(0.1)


if __name__ == "__main__":
    main()
