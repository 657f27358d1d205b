#!/usr/bin/python3
"""The merge on the demo data: every row of MRG.DBF against values computed here from the
data tool's CSV dumps, read by python3-dbf and by LibreOffice headless.

merge_demo_check.py JOBLYNX QZDATA SCRATCH
"""
import csv
import datetime
import io
import os
import shutil
import subprocess
import sys

JOBLYNX, QZDATA, SCRATCH = sys.argv[1:4]
OFFICE = "/usr/bin/soffice"
DAY_72686 = datetime.date(1999, 12, 31)
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def run(*args, cwd=None):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(args), done.returncode, done.stderr))
    return done.stdout


def dump(name):
    text = run(QZDATA, "dump", name, "--csv", "--raw", cwd=data)  # dates as stored serials
    rows = list(csv.DictReader(io.StringIO(text)))
    return [{k.split(":", 1)[1]: v for k, v in r.items()} for r in rows]


def date_of(serial):
    serial = int(serial)
    return DAY_72686 + datetime.timedelta(days=serial - 72686) if serial else None


def time_of(serial):
    # Hundredths of a second since midnight plus one; 0 is no time.
    serial = int(serial)
    if not serial:
        return ""
    minutes = (serial - 1) // 6000
    return "%02d:%02d" % (minutes // 60, minutes % 60)


def work_phone(stored):
    # "(###) ###-####" then an extension read as four digits, leading blanks as zeros.
    stored = stored.rstrip()
    if not stored:
        return ""
    base, ext = stored[:14], stored[15:19]
    return (base + " " + ext.strip().rjust(4, "0")) if ext.strip() else base


shutil.rmtree(SCRATCH, ignore_errors=True)
data = os.path.join(SCRATCH, "data")
run(QZDATA, "seed", data, "--customers", "2000")
env = dict(os.environ)
env.pop("DISPLAY", None)
merged = subprocess.run([JOBLYNX, "--merge"], cwd=data, capture_output=True, text=True, env=env)
if merged.returncode != 0:
    sys.exit("joblynx --merge failed: " + merged.stderr)

customers = dump("CUSTOMER")
orders = {}
for w in dump("WORKORDR"):
    orders.setdefault(w["CUSTOMERID"].upper(), []).append(w)
recommendations = {}
for r in dump("WRKORDR\\!WORKRCMD"):
    recommendations.setdefault(r["WORKORDER_NUMBER"].upper(), []).append(r)

# With the criteria as the program starts: every customer, its first work order, that work
# order's recommendation of the lowest date.
expected = []
for c in customers:
    w = (orders.get(c["CUSTOMER_ID"].upper()) or [None])[0]
    recs = recommendations.get(w["WO_NUMBER"].upper(), []) if w else []
    r = min(recs, key=lambda x: int(x["DATE"])) if recs else None
    w = w or {}
    r = r or {}
    expected.append([
        c["CUSTOMER_ID"], c["LASTNAME"][:20], c["FIRSTNAME"][:20], c["ADDRESS_1"][:40],
        c["ADDRESS_2"][:40], c["CITY"], c["STATE"], c["ZIP"], c["COUNTY"], c["HOME_PHONE"],
        work_phone(c["WORK_PHONE"]), date_of(c["CONTACTAGAIN"]), c["SOURCE"],
        w.get("WO_NUMBER", ""), date_of(w.get("SCHEDULED_DATE", 0)),
        time_of(w.get("SCHEDULED_TIME", 0)), time_of(w.get("TIME2", 0)),
        date_of(w.get("COMPLETEDDATE", 0)), w.get("TECHNICIAN", ""), w.get("JOBCODE", "")[:20],
        round(float(w.get("AMOUNTDUE", 0)), 2), r.get("PROC", ""), date_of(r.get("DATE", 0)),
        r.get("COMMENT", "")])
print("%d customers, %d expected rows" % (len(customers), len(expected)))
if len(customers) != 2000:
    fail("the demo data has %d customers" % len(customers))

# python3-dbf: dates come back as dates, numbers as numbers.
import dbf  # noqa: E402

table = dbf.Table(os.path.join(data, "MRG.DBF"))
table.open()
read = []
for record in table:
    row = []
    for name in table.field_names:
        v = record[name]
        row.append(round(v, 2) if isinstance(v, float) else
                   v if isinstance(v, datetime.date) or v is None else str(v).strip())
    read.append(row)
table.close()
if len(read) != len(expected):
    fail("python3-dbf reads %d rows, expected %d" % (len(read), len(expected)))
for i, (got, want) in enumerate(zip(read, expected)):
    if got != want:
        fail("python3-dbf row %d: %s != %s" % (i + 1, got, want))
        break
phones = [r[9] for r in read if r[9]]
if not phones or not all(len(p) == 14 and p[0] == "(" and p[4:6] == ") " and p[9] == "-"
                         for p in phones):
    fail("home phones not in their pattern")
if not any(isinstance(r[11], datetime.date) for r in read):
    fail("no contact date came back as a date")

# LibreOffice headless: the spreadsheet shows the same rows, dates as dates (US style).
if os.access(OFFICE, os.X_OK):
    out = os.path.join(SCRATCH, "office")
    run(OFFICE, "-env:UserInstallation=file://" + os.path.join(SCRATCH, "profile"), "--headless",
        "--convert-to", "csv", "--outdir", out, os.path.join(data, "MRG.DBF"))
    with open(os.path.join(out, "MRG.csv"), newline="", encoding="latin-1") as f:
        sheet = list(csv.reader(f))[1:]
    if len(sheet) != len(expected):
        fail("LibreOffice shows %d rows, expected %d" % (len(sheet), len(expected)))

    def cell(v):
        if isinstance(v, datetime.date):
            return v.strftime("%m/%d/%y")
        if isinstance(v, float):
            return "%.2f" % v
        return "" if v is None else v

    def same(got, want):
        # A date cell may show two or four year digits; a number may drop its zero cents.
        if isinstance(want, datetime.date):
            return got in (want.strftime("%m/%d/%y"), want.strftime("%m/%d/%Y"))
        if isinstance(want, float):
            return got and abs(float(got) - want) < 0.005
        return got == cell(want)

    for i, (got, want) in enumerate(zip(sheet, expected)):
        if len(got) != len(want) or not all(same(g, w) for g, w in zip(got, want)):
            fail("LibreOffice row %d: %s != %s" % (i + 1, got, [cell(w) for w in want]))
            break
else:
    print("LibreOffice is not installed: its check is left out")

sys.exit(1 if failures else 0)
