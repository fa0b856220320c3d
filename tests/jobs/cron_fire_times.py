#!/usr/bin/python3
"""Cron's own moments for crontab time fields, by python3-croniter.

Reads lines "START<TAB>FIELDS" (START as 2027-01-04T10:07:30, FIELDS the five time fields or a nickname)
and writes for each one line: the latest moment at or before START, then the next COUNT moments after it,
each as 2027-01-04T10:15, separated by blanks. Times are local wall-clock times without a zone, as the
job model counts them."""
import sys
from datetime import datetime

from croniter import croniter

COUNT = int(sys.argv[1]) if len(sys.argv) > 1 else 50


def moment(value):
    return value.strftime("%Y-%m-%dT%H:%M")


for line in sys.stdin:
    start_text, fields = line.rstrip("\n").split("\t", 1)
    start = datetime.fromisoformat(start_text)
    previous = croniter(fields, start).get_prev(datetime)
    following = croniter(fields, start)
    times = [moment(previous)] + [moment(following.get_next(datetime)) for _ in range(COUNT)]
    print(" ".join(times))
