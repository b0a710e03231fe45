"""The rows of the Google Benchmark CSV files a bench script gathered in one folder."""
import csv
import glob
import os


def file_rows(path):
    """The rows of one CSV file that ran without an error."""
    with open(path) as f:
        lines = f.read().splitlines()
    at = next((i for i, l in enumerate(lines) if l.startswith("name,")), None)
    if at is None:
        return []
    return [r for r in csv.DictReader(lines[at:]) if r.get("error_occurred") != "true"]


def rows(folder, name):
    """The rows of every NAME.*.csv in FOLDER, those that ran without an error."""
    out = []
    for path in glob.glob(os.path.join(folder, name + ".*.csv")):
        out += file_rows(path)
    return out
