#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""trimora-dask on a real Dask cluster: a scheduler and two workers, each its own process, talking TCP on
127.0.0.1, and again over TLS with certificates made here. Every picture must get exactly one complete result
and one report line, also when a worker is killed while the run is under way. Options are checked before any
work, with trimora-cli's own messages.

Usage: test_dask.py BIN_DIR   (the folder holding trimora-cli and trimora-dask)
"""

import datetime
import ipaddress
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageDraw

BIN = None
# The scheduler, the workers and the driver run on the interpreter this test runs on (the one CMake chose).
DASK = [sys.executable, "-m", "dask"]
PICTURES = 300


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_pictures(folder, count):
    """Small pictures with a block at a different place each: name -> the size trimming must give."""
    expected = {}
    for i in range(count):
        width, height = 640 + i % 17, 480 + i % 13
        block = (3 + i % 11, 2 + i % 7, 20 + i % 9, 15 + i % 5)
        picture = Image.new("RGB", (width, height), "white")
        ImageDraw.Draw(picture).rectangle([block[0], block[1], block[0] + block[2] - 1, block[1] + block[3] - 1],
                                          fill=(30, 60 + i % 150, 90))
        name = "picture-%03d.png" % i
        picture.save(os.path.join(folder, name))
        expected[name] = (block[2], block[3])
    return expected


def make_certificates(folder):
    """A certificate authority and one certificate it signed for 127.0.0.1, used by the scheduler, the workers
    and the client alike: {"ca": path, "cert": path, "key": path}."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)

    def certificate(subject, issuer, public_key, signing_key, ca):
        builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public_key)
                   .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=2))
                   .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
        if not ca:
            builder = builder.add_extension(x509.SubjectAlternativeName(
                [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
        return builder.sign(signing_key, hashes.SHA256())

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "trimora test CA")])
    ca = certificate(ca_name, ca_name, ca_key.public_key(), ca_key, True)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = certificate(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]), ca_name,
                       key.public_key(), ca_key, False)
    paths = {name: os.path.join(folder, name + ".pem") for name in ("ca", "cert", "key")}
    with open(paths["ca"], "wb") as out:
        out.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths["cert"], "wb") as out:
        out.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["key"], "wb") as out:
        out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    return paths


class Cluster:
    """A scheduler and two workers without nannies: a killed worker stays dead. With certificates, every
    connection is TLS and the scheduler takes no other."""

    def __init__(self, log_folder, certificates=None):
        self.port = free_port()
        self.certificates = certificates
        tls = ["--tls-ca-file", certificates["ca"], "--tls-cert", certificates["cert"], "--tls-key",
               certificates["key"]] if certificates else []
        self.address = "%s://127.0.0.1:%d" % ("tls" if certificates else "tcp", self.port)
        self.log = open(os.path.join(log_folder, "cluster.log"), "w")
        self.scheduler = subprocess.Popen(DASK + ["scheduler", "--host", "127.0.0.1", "--port", str(self.port),
                                                  "--no-dashboard", "--protocol", "tls" if certificates else "tcp"]
                                          + tls, stdout=self.log, stderr=self.log)
        self.workers = [subprocess.Popen(DASK + ["worker", self.address, "--nthreads", "1", "--no-nanny",
                                                 "--no-dashboard", "--name", "worker-%d" % n, "--host", "127.0.0.1"]
                                         + tls, stdout=self.log, stderr=self.log)
                        for n in (1, 2)]
        self.wait_for_workers(2)

    def driver_options(self):
        if not self.certificates:
            return []
        return ["--tls-ca-file", self.certificates["ca"], "--tls-cert", self.certificates["cert"],
                "--tls-key", self.certificates["key"]]

    def wait_for_workers(self, count):
        from distributed import Client
        security = None
        if self.certificates:
            from distributed.security import Security
            security = Security(tls_ca_file=self.certificates["ca"], tls_client_cert=self.certificates["cert"],
                                tls_client_key=self.certificates["key"], require_encryption=True)
        client = Client(self.address, timeout=60, security=security)
        try:
            client.wait_for_workers(count, timeout=60)
        finally:
            client.close()

    def close(self):
        for process in self.workers + [self.scheduler]:
            if process.poll() is None:
                process.terminate()
        for process in self.workers + [self.scheduler]:
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
        self.log.close()


class DaskRunTest(unittest.TestCase):
    TLS = False

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trimora-dask-")
        self.pictures = os.path.join(self.folder.name, "pictures")
        self.output = os.path.join(self.folder.name, "results")
        os.mkdir(self.pictures)
        os.mkdir(self.output)
        self.expected = make_pictures(self.pictures, PICTURES)
        self.report = os.path.join(self.folder.name, "report.jsonl")
        self.cluster = Cluster(self.folder.name, make_certificates(self.folder.name) if self.TLS else None)

    def tearDown(self):
        self.cluster.close()
        self.folder.cleanup()

    def driver(self, *extra):
        return ([sys.executable, os.path.join(BIN, "trimora-dask"), "--scheduler", self.cluster.address, "--output",
                 self.output, "--report", self.report, "--parts", "24", "--quiet"] + self.cluster.driver_options()
                + list(extra) + [self.pictures])

    def check_every_picture_once(self):
        # Exactly the results expected: no picture missing, none twice, no half-written or temporary file.
        self.assertEqual(sorted(os.listdir(self.output)), sorted(self.expected))
        for name, size in self.expected.items():
            with Image.open(os.path.join(self.output, name)) as result:
                result.load()  # a cut-off file fails here
                self.assertEqual(result.size, size, name)
        with open(self.report, encoding="utf-8") as report:
            lines = [json.loads(line) for line in report if line.strip()]
        sources = [os.path.basename(line["source"]) for line in lines]
        self.assertEqual(sorted(sources), sorted(self.expected))
        for line in lines:
            self.assertIn(line["verdict"], ("written", "kept"), line)

    def test_run_on_two_workers(self):
        done = subprocess.run(self.driver(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.check_every_picture_once()
        with open(self.report, encoding="utf-8") as report:
            verdicts = {json.loads(line)["verdict"] for line in report}
        self.assertEqual(verdicts, {"written"})
        # Both workers took parts.
        self.assertIn("300 pictures in 24 parts on 2 workers", done.stderr.decode())

    def test_one_picture_reported_on_standard_output(self):
        one = os.path.join(self.pictures, "picture-007.png")
        done = subprocess.run([sys.executable, os.path.join(BIN, "trimora-dask"), "--scheduler", self.cluster.address, "--output",
                               self.output, "--report", "-", "--quiet", "--preset", "auto", "--lossless-jpeg"]
                              + self.cluster.driver_options() + [one],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        lines = [json.loads(line) for line in done.stdout.decode().splitlines()]
        self.assertEqual([line["source"] for line in lines], [one])
        self.assertEqual(lines[0]["verdict"], "written")
        # The trim options reached trimora-cli on the worker: only the automatic preset reports a class.
        self.assertIn(lines[0].get("class"), ("scan", "photo", "graphic", "screenshot", "line-art"))
        self.assertFalse(os.path.exists("-"))
        self.assertIn("trimora-dask: 1 picture in 1 part on 2 workers: 1 written", done.stderr.decode())

    def test_worker_killed_during_the_run(self):
        run = subprocess.Popen(self.driver("--jobs", "1"), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 120
        while len(os.listdir(self.output)) < PICTURES // 6 and time.monotonic() < deadline:
            time.sleep(0.02)
        victim = self.cluster.workers[0]
        victim.send_signal(signal.SIGKILL)
        victim.wait(30)
        written_before = len(os.listdir(self.output))
        print("killed a worker with %d of %d results written" % (written_before, PICTURES), file=sys.stderr)
        self.assertLess(written_before, PICTURES, "the run ended before the worker was killed")
        out, err = run.communicate(timeout=600)
        self.assertEqual(run.returncode, 0, err.decode())
        self.check_every_picture_once()


class TlsRunTest(DaskRunTest):
    """The same run over TLS: a scheduler that takes only encrypted, authenticated connections."""
    TLS = True

    # The killed worker's case is the same over TLS; not repeated.
    test_worker_killed_during_the_run = None

    def test_plain_client_is_refused(self):
        from distributed import Client
        with self.assertRaises(Exception):
            Client(self.cluster.address.replace("tls://", "tcp://"), timeout=5).close()


class OptionCheckTest(unittest.TestCase):
    """Every option is checked before any work, with trimora-cli's own messages and exit status 2: the scheduler
    named here does not exist, so any attempt to reach it would fail otherwise."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trimora-dask-options-")
        self.pictures = os.path.join(self.folder.name, "pictures")
        os.mkdir(self.pictures)
        self.output = os.path.join(self.folder.name, "results")
        os.mkdir(self.output)
        make_pictures(self.pictures, 1)

    def tearDown(self):
        self.folder.cleanup()

    def run_driver(self, *options):
        return subprocess.run([sys.executable, os.path.join(BIN, "trimora-dask"), "--scheduler", "tcp://127.0.0.1:%d" % free_port()]
                              + list(options) + [self.pictures], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)

    def test_options_refused_before_any_work(self):
        cases = [
            (["--output", self.output, "--tolerance", "abc"], "--tolerance needs a percentage from 0 to 100"),
            (["--output", self.output, "--edges", "middle"], "--edges needs"),
            (["--output", self.output, "--color", "#12345"], "--color needs"),
            (["--output", self.output, "--preset", "best"], "--preset needs auto"),
            (["--output", self.output, "--jobs", "0"], "--jobs needs a number"),
            (["--output", os.path.join(self.folder.name, "nowhere")], "the output folder"),
            (["--output", self.output, "--tls-ca-file", "ca.pem"], "--tls-ca-file, --tls-cert and --tls-key go together"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                done = self.run_driver(*options)
                err = done.stderr.decode()
                self.assertEqual(done.returncode, 2, err)
                self.assertIn("trimora-dask: " + message, err)
                self.assertNotIn("Traceback", err)
        self.assertEqual(os.listdir(self.output), [])

    def test_local_needs_a_worker(self):
        done = subprocess.run([sys.executable, os.path.join(BIN, "trimora-dask"), "--local", "0", "--output", self.output,
                               self.pictures], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr.decode())
        self.assertIn("--local needs a number from 1", done.stderr.decode())


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
