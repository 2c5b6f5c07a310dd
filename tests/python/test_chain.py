"""A differencing disk's chain of parents through the module: a base that
qemu-img writes, a child of it from the test image builder, the chain that
inspect(any_vhdx=True) follows, and libvhdi's word on the same pair: it
accepts the parent exactly when the child's linkage names it."""
import os
import shutil
import subprocess

import pytest

import vhdx_inspect
from conftest import built, in_ci, require
from vhdx_inspect import Verdict


def tool(name, package):
    found = shutil.which(name)
    if not found:
        reason = f"{name} is not installed (Debian package {package})"
        if in_ci():
            pytest.fail(reason + " (in CI, where every tool must be installed)")
        pytest.skip(reason)
    return found


@pytest.fixture
def chain(tmp_path):
    """base.vhdx from qemu-img, and child.vhdx whose locator names it by
    its DataWriteGuid and ".\\base.vhdx"."""
    qemu_img = tool("qemu-img", "qemu-utils")
    base = tmp_path / "base.vhdx"
    subprocess.run([qemu_img, "create", "-q", "-f", "vhdx", str(base), "8M"], check=True)
    guid = vhdx_inspect.inspect(base, any_vhdx=True).vhdx.data_write_guid
    child = tmp_path / "child.vhdx"
    subprocess.run([built("VHDX_WRITE_TEST_CORPUS"), "--child", str(child), ".\\base.vhdx", "{" + guid + "}"],
                   check=True)
    return base, child, guid


def libvhdi_accepts(child, base):
    pyvhdi = require("pyvhdi", "python3-libvhdi")
    opened = pyvhdi.file()
    opened.open(str(child))
    parent = pyvhdi.file()
    parent.open(str(base))
    try:
        opened.set_parent(parent)
        return True
    except OSError:
        return False
    finally:
        opened.close()
        parent.close()


def test_the_chain_of_a_sound_pair_and_libvhdi_agrees(chain):
    base, child, guid = chain
    inspection = vhdx_inspect.inspect(child, any_vhdx=True)
    assert inspection.verdict == Verdict.SOUND
    [link] = inspection.chain
    assert link.path == os.path.join(str(child.parent), "base.vhdx")
    assert link.found_by == "relative_path"
    assert link.data_write_guid == guid
    assert link.verdict == "sound"
    assert link.failure is None
    assert inspection.to_dict()["chain"] == [
        {"path": link.path, "found_by": "relative_path", "data_write_guid": guid, "verdict": "sound"}]
    assert libvhdi_accepts(child, base)


def test_a_write_to_the_parent_breaks_the_linkage_and_libvhdi_agrees(chain):
    base, child, guid = chain
    qemu_io = tool("qemu-io", "qemu-utils")
    subprocess.run([qemu_io, "-f", "vhdx", "-c", "write 0 64k", str(base)], check=True, capture_output=True)
    written = vhdx_inspect.inspect(base, any_vhdx=True).vhdx.data_write_guid
    assert written != guid, "a write gives the disk a new DataWriteGuid"
    inspection = vhdx_inspect.inspect(child, any_vhdx=True)
    assert inspection.verdict == Verdict.CORRUPT
    assert inspection.failure.check == "parent.linkage"
    assert "{" + guid + "}" in inspection.failure.description
    assert "{" + written + "}" in inspection.failure.description
    assert [link.data_write_guid for link in inspection.chain] == [written]
    assert not libvhdi_accepts(child, base)


def test_the_chain_is_none_without_any_vhdx_or_a_parent(chain):
    base, child, _ = chain
    assert vhdx_inspect.inspect(child).chain is None
    assert vhdx_inspect.inspect(child).verdict == Verdict.NOT_PLUGIN
    assert vhdx_inspect.inspect(base, any_vhdx=True).chain is None
    assert "chain" not in vhdx_inspect.inspect(base, any_vhdx=True).to_dict()
