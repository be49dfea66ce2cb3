"""Times Python's built-in json.loads on a UTF-8 JSON file.

Prints one JSON line: the median seconds of the runs and the text's size in
bytes. The file is read and decoded once, outside the timing, as the C++
benchmark converts its text to UTF-16 once outside its timing.
"""
import json
import statistics
import sys
import time


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    json.loads(text)  # warm-up
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        json.loads(text)
        times.append(time.perf_counter() - start)
    print(json.dumps({"median_s": statistics.median(times), "bytes": len(text.encode("utf-8")), "runs": runs}))


if __name__ == "__main__":
    main()
