#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""trimora-dask on a real Dask cluster: a scheduler and two workers, each its own process, talking TCP on
127.0.0.1. Every picture must get exactly one complete result and one report line, also when a worker is
killed while the run is under way.

Usage: test_dask.py BIN_DIR   (the folder holding trimora-cli and trimora-dask)
"""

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


class Cluster:
    """A scheduler and two workers without nannies: a killed worker stays dead."""

    def __init__(self, log_folder):
        self.port = free_port()
        self.address = "tcp://127.0.0.1:%d" % self.port
        self.log = open(os.path.join(log_folder, "cluster.log"), "w")
        self.scheduler = subprocess.Popen(DASK + ["scheduler", "--host", "127.0.0.1", "--port", str(self.port),
                                           "--no-dashboard"], stdout=self.log, stderr=self.log)
        self.workers = [subprocess.Popen(DASK + ["worker", self.address, "--nthreads", "1", "--no-nanny",
                                          "--no-dashboard", "--name", "worker-%d" % n, "--host", "127.0.0.1"],
                                         stdout=self.log, stderr=self.log)
                        for n in (1, 2)]
        self.wait_for_workers(2)

    def wait_for_workers(self, count):
        from distributed import Client
        client = Client(self.address, timeout=60)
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
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="trimora-dask-")
        self.pictures = os.path.join(self.folder.name, "pictures")
        self.output = os.path.join(self.folder.name, "results")
        os.mkdir(self.pictures)
        os.mkdir(self.output)
        self.expected = make_pictures(self.pictures, PICTURES)
        self.report = os.path.join(self.folder.name, "report.jsonl")
        self.cluster = Cluster(self.folder.name)

    def tearDown(self):
        self.cluster.close()
        self.folder.cleanup()

    def driver(self, *extra):
        return [sys.executable, os.path.join(BIN, "trimora-dask"), "--scheduler", self.cluster.address, "--output", self.output,
                "--report", self.report, "--parts", "24", "--quiet"] + list(extra) + [self.pictures]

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
        self.assertIn("on 2 workers", done.stderr.decode())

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


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
