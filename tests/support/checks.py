"""The checks of the Python tests, each a fact with its description: check() counts it and
prints a failed one; finish() closes with "N passed, N failed" and exit status 1 on a
failure, as the R and shell tests close."""

import sys

passed = failed = 0


def check(description, condition):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {description}")


def finish():
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)
