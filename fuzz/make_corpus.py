#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Seeds for the command line are the forms of bbn --help and the refused
command lines of the program's tests, one file each, the words ended by NUL
bytes; seeds for the three readers are good and malformed files. Each file is
named by a digest of its content, so running this again rewrites the same
files. Usage: /usr/bin/python3 fuzz/make_corpus.py
"""
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))

CLI = [
    [],
    ["--help"], ["-h"], ["--version"],
    ["--eta10", "6"], ["--eta10=6.0923"], ["--omega-b-h2", "0.02225"], ["--omega-b-h2=0.0224"],
    ["--eta10", "0.5"], ["--eta10", "20"], ["--omega-b-h2", "0.0019"], ["--omega-b-h2", "0.073"],
    ["--omega-b-h2", "0.0224", "--n-nu", "3.2", "--tau-n", "878.4", "--format", "csv"],
    ["--n-nu", "0"], ["--n-nu", "10"], ["--tau-n", "800"], ["--tau-n", "1000"], ["--n-nu", "-0"],
    ["--scan-eta10", "1:10:10"], ["--scan-eta10", "4:8:3", "--format", "json"], ["--scan-eta10", "0.5:20:60"],
    ["--scan-eta10", "20:0.5:1000"], ["--scan-eta10=1:10:1000", "--threads", "7"],
    ["--format", "table"], ["--format=json"], ["--evolution", "evo.csv"],
    ["--scan-eta10", "5:7:3", "--format", "csv", "--evolution", "evo.csv"],
    ["--threads", "1"], ["--threads", "1024"], ["--points", "p.csv"], ["--points", "-", "--n-nu", "3.5"],
    ["--accuracy", "reference"], ["--accuracy=high"],
    ["--rate-factor", "dpg=1.1"], ["--rate-factor", "npg=0.5", "--rate-factor", "tpg=1000"],
    ["--rate-factor=bnp=2", "--rate-factor", "lpa=1e-3"],
    ["--sensitivities"], ["--sensitivities", "--eta10", "6", "--format", "csv", "--threads", "4"],
    ["--mc", "100", "--rate-sigma", "s.txt"], ["--mc", "2", "--rate-sigma", "s.txt", "--seed", "18446744073709551615"],
    ["--mc=100000", "--rate-sigma=s.txt", "--seed=0", "--omega-b-h2", "0.0224", "--format", "json"],
    ["--cmb-table", "t.dat"], ["--cmb-table", "t.dat", "--grid-ombh2", "0.005:0.04:36", "--grid-dn", "-3:7:21"],
    ["--cmb-table=t.dat", "--grid-ombh2=0.0019:0.073:1000", "--grid-dn=-3:7:1000", "--tau-n", "880"],
    ["--cmb-table", "t.dat", "--mc", "10", "--rate-sigma", "s.txt", "--accuracy", "high", "--threads", "2"],
    # refused
    ["--eta"], ["6"], ["--eta10"], ["--eta10", "6x"], ["--eta10=6x"], ["--eta10", ""], ["--eta10", " 6"],
    ["--eta10", "nan"], ["--eta10", "inf"], ["--eta10", "1e999"], ["--eta10", "0.49"], ["--eta10", "20.01"],
    ["--omega-b-h2", "0.1"], ["--n-nu", "-0.5"], ["--n-nu", "10.5"], ["--tau-n", "799.9"], ["--tau-n", "-inf"],
    ["--tau-n", "--n-nu", "3"], ["--n-nu", "3", "--n-nu", "4"], ["--eta10", "6", "--omega-b-h2", "0.02"],
    ["--scan-eta10", "1:10:10", "--eta10", "6"], ["--scan-eta10", "1:10"], ["--scan-eta10", "1:10:1"],
    ["--scan-eta10", "1:10:1001"], ["--scan-eta10", "1:10:2.5"], ["--scan-eta10", "1:10:x"],
    ["--scan-eta10", "3:3:5"], ["--scan-eta10", "0.1:10:5"], ["--scan-eta10", "1:10:5:1"], ["--scan-eta10"],
    ["--format", "xml"], ["--format"], ["--evolution"], ["--evolution", "evo.csv", "--eta10", "6x"],
    ["--scan-eta10", "1:10:0", "--evolution", "evo.csv"], ["--threads", "0"], ["--threads", "2x"],
    ["--threads", "1025"], ["--threads"], ["--points"], ["--points", "p.csv", "--eta10", "6"],
    ["--rate-factor", "xyz=1.1"], ["--rate-factor", "dpg=0"], ["--rate-factor", "dpg=-1"],
    ["--rate-factor", "dpg=1.1", "--rate-factor", "dpg=1.2"], ["--accuracy", "low"], ["--sensitivities=1"],
    ["--sensitivities", "--scan-eta10", "1:10:10"], ["--sensitivities", "--points", "p.csv"],
    ["--sensitivities", "--cmb-table", "t.dat"], ["--sensitivities", "--mc", "10", "--rate-sigma", "s.txt"],
    ["--sensitivities", "--evolution", "e.csv"], ["--sensitivities", "--accuracy", "reference"],
    ["--sensitivities", "--sensitivities"], ["--mc", "10"], ["--mc", "1", "--rate-sigma", "s.txt"],
    ["--mc", "100001", "--rate-sigma", "s.txt"], ["--mc", "x", "--rate-sigma", "s.txt"], ["--mc"],
    ["--rate-sigma", "s.txt"], ["--rate-sigma"], ["--seed", "5"],
    ["--mc", "4", "--rate-sigma", "s.txt", "--seed", "-1"],
    ["--mc", "4", "--rate-sigma", "s.txt", "--seed", "18446744073709551616"],
    ["--mc", "4", "--rate-sigma", "s.txt", "--scan-eta10", "1:10:10"],
    ["--mc", "4", "--rate-sigma", "s.txt", "--evolution", "e.csv"], ["--cmb-table"],
    ["--cmb-table", "t.dat", "--eta10", "6"], ["--cmb-table", "t.dat", "--points", "p.csv"],
    ["--cmb-table", "t.dat", "--n-nu", "3"], ["--cmb-table", "t.dat", "--evolution", "e.csv"],
    ["--cmb-table", "t.dat", "--accuracy", "reference"], ["--cmb-table", "t.dat", "--format", "csv"],
    ["--grid-ombh2", "0.01:0.03:5"], ["--grid-dn", "-1:1:3"], ["--cmb-table", "t.dat", "--grid-ombh2", "0.03:0.01:5"],
    ["--cmb-table", "t.dat", "--grid-ombh2", "0.001:0.03:5"], ["--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03:1"],
    ["--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03:1001"], ["--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03"],
    ["--cmb-table", "t.dat", "--grid-ombh2", "0.01:nan:4"], ["--cmb-table", "t.dat", "--grid-ombh2"],
    ["--cmb-table", "t.dat", "--grid-dn", "-3.5:7:21"], ["--cmb-table", "t.dat", "--grid-dn", "-3:7.5:21"],
    ["--cmb-table", "t.dat", "--grid-dn", "1:1:2"], ["--cmb-table", "t.dat", "--mc", "4"],
    ["--cmb-table", "t.dat", "--cmb-table", "u.dat"],
]

RATE_SIGMA = [
    "# rates\n\n  dpg 0.05\nhag\t0.1 # comment\r\ntau_n 0.6\n# end\n",
    "npg 0.01\ndpg 0.03\nddn 0.02\nddp 0.02\ntdn 0.01\ntag 0.05\nhnp 0.02\nhdp 0.01\nhag 0.06\nlpa 0.08\n"
    "bnp 0.05\ntpg 0.1\ntau_n 0.5\n",
    "dpg 1\ntau_n 20\n", "dpg 0\n", "tau_n 0\r\n", "dpg 1e-2\n", "dpg 0.05",
    # refused
    "dpg 0.05\nxyz 0.1\n", "dpg\n", "dpg 0.1 0.2\n", "dpg -0.1\n", "dpg 1.5\n", "dpg nan\n", "dpg inf\n",
    "dpg 0.1x\n", "\n\ndpg 0.1\ndpg 0.2\n", "tau_n -1\n", "tau_n 0.5\ntau_n 0.5\n", "# only comments\n\n", "",
    "DPG 0.1\n", "tau_n 20.5\n",
]

POINTS = [
    "tau_n_s, eta10\n880,6\n\n879.5,5\r\n",
    "eta10,N_nu,tau_n_s\n6,3,879.5\n0.5,0,800\n20,10,1000\n",
    "omega_b_h2\n0.02225\n0.0019\n0.073\n", "N_nu\n3.2\n", "tau_n_s\r\n878.4\r\n", "\n\neta10\n 6 \n",
    "omega_b_h2,N_nu\n0.0224,3.046\n", "eta10\n6.0923",
    "eta10,accuracy,dpg,npg\n6,high,1.1,0.9\n5,reference,1000,1e-3\n",
    "omega_b_h2,ddn,ddp,tdn,tag,hnp,hdp,hag,lpa,bnp,tpg\n0.0224,1,1,1,1,1,1,1,1,1,2\n",
    "accuracy\nhigh\n", "eta10,accuracy\n6,low\n", "dpg\n0\n", "tpg\n1000.5\n", "eta10,dpg,dpg\n6,1,1\n",
    # refused
    "eta10\n6\n5x\n", "eta10,N_nu\n6,3\n6\n", "eta10,N_nu\n6,3,1\n", "eta10,Nnu\n6,3\n", "eta10,eta10\n6,6\n",
    "eta10,omega_b_h2\n6,0.02\n", "tau_n_s\n700\n", "N_nu\nnan\n", "omega_b_h2\n0.5\n", "eta10\n\n", "",
    "eta10\n,\n", "eta10\n6,\n",
]

# One reaction's table of a rate folder (dpg.txt): good tables on short and
# long grids, with and without factors, and every kind of refused one.
GRID = [10 ** (-3 + 4 * i / 59) for i in range(60)]
RATE_CURVE = [
    "0.001 1e-3\n0.1 2.5\n10 1.2e4\n",
    "# T9 rate f\n0.0009 1e-3 1.1\n1 5 1.05\n\n10.5 80 1.2\n",
    "# the grid of the network\n" + "".join(f"{t!r} {1e-2 * t ** 1.5!r} 1.03\n" for t in GRID),
    "\t0.001\t3e-10\r\n  10\t7e2  # comment\r\n",
    "\ufeff# a byte-order mark first\n0.001 1\n10 2\n",
    # refused
    "", "# only a comment\n", "0.001 1\n0.5 2\n", "0.01 1\n10 2\n", "0.001 1 1.1\n10 2\n",
    "0.001 1\n10 2 1.1\n", "0.001\n10 2\n", "0.001 1 1 1\n10 2\n", "0.001 1\n0.001 2\n10 3\n",
    "0.001 1\n0.1 2\n0.05 3\n10 4\n", "0.001 0\n10 1\n", "0.001 -1\n10 1\n", "0.001 nan\n10 1\n",
    "0.001 inf\n10 1\n", "0.001 1e400\n10 1\n", "0.001 1 0.9\n10 1 1\n", "0.001 1 1\n10 1 0\n",
    "0 1\n10 1\n", "-1 1\n10 1\n", "0x1p-10 1\n10 1\n", "0.001 1,5\n10 1\n", "0.001 1\x00\n10 1\n",
    "0.001 1\n" + "9" * 5000 + " 1\n",
]


def write(target, blobs):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for blob in blobs:
        name = hashlib.sha1(blob).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(blob)


def main():
    write("bbn_cli", [b"".join(w.encode() + b"\0" for w in words) for words in CLI])
    write("rate_sigma", [t.encode() for t in RATE_SIGMA])
    write("points", [t.encode() for t in POINTS])
    write("rate_curve", [t.encode() for t in RATE_CURVE])


if __name__ == "__main__":
    main()
