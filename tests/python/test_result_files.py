"""talven.cmb_table writes its file as bbn does: checked before anything runs,
through a symbolic link, whole or not at all."""

import os
import stat

import pytest

import talven

SMALL = dict(grid_ombh2=(0.021, 0.024, 4), grid_dn=(0.0, 1.5, 4), threads=2)


def _names(folder):
    return sorted(os.listdir(folder))


@pytest.mark.parametrize("target, reason", [
    ("sig.txt", "is the input sig.txt of this run; give another name"),
    ("adir", "Is a directory"),
    ("ro.dat", "Permission denied (a read-only file is not replaced)"),
])
def test_a_target_that_must_not_be_written_is_refused_at_once(tmp_path, target, reason):
    os.chdir(tmp_path)
    (tmp_path / "sig.txt").write_text("dpg 0.05\n")
    (tmp_path / "adir").mkdir()
    (tmp_path / "ro.dat").write_text("kept\n")
    os.chmod(tmp_path / "ro.dat", 0o444)
    before = _names(tmp_path)
    with pytest.raises(OSError) as e:
        talven.cmb_table(target, mc=2, rate_sigma="sig.txt", **SMALL)
    assert str(e.value) == f"I/O error on {target}: {reason}"
    assert _names(tmp_path) == before
    assert (tmp_path / "sig.txt").read_text() == "dpg 0.05\n"
    assert (tmp_path / "ro.dat").read_text() == "kept\n"


def test_a_link_is_written_through_keeping_the_mode(tmp_path):
    real = tmp_path / "real.dat"
    real.write_text("old\n")
    os.chmod(real, 0o640)
    (tmp_path / "link.dat").symlink_to("real.dat")
    talven.cmb_table(tmp_path / "link.dat", **SMALL)
    assert (tmp_path / "link.dat").is_symlink()
    assert real.read_text().startswith("# Primordial helium-4 and deuterium for CMB codes")
    assert stat.S_IMODE(os.stat(real).st_mode) == 0o640
    assert _names(tmp_path) == ["link.dat", "real.dat"]
