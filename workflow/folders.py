"""The entries a study makes in its results folder, made, written and removed there alone
and never through a link.

The results folder itself may be a link: its path is resolved once, when the study starts
(tools/run-study), and every path below is taken from that resolved folder. Below it, an
entry that is a link, where the study would make a folder or a file, is refused
(UnsafeEntry) rather than followed: what it points to is not the study's.
"""

import errno
import os
import shutil
import stat
import sys


class UnsafeEntry(Exception):
    pass


def entry(results, relative):
    """RESULTS/RELATIVE, once no part of RELATIVE that exists is a link."""
    path = results
    for part in relative.split("/"):
        path = os.path.join(path, part)
        try:
            if stat.S_ISLNK(os.lstat(path).st_mode):
                raise UnsafeEntry(f"{path} is a link; a study makes its own entries and "
                                  "never writes through a link")
        except FileNotFoundError:
            break  # nor is any part below it there
    return os.path.join(results, relative)


def is_file(path):
    """A regular file, not a link to one."""
    try:
        return stat.S_ISREG(os.lstat(path).st_mode)
    except OSError:
        return False


def make_folders(results, relative):
    """RESULTS/RELATIVE and the folders above it that are missing, none through a link."""
    path = entry(results, relative)
    if os.path.lexists(path) and not os.path.isdir(path):
        raise UnsafeEntry(f"{path} is not a folder the study made")
    os.makedirs(path, exist_ok=True)
    return path


def open_write(path, append=False, binary=False):
    """PATH opened for writing, made anew or appended to; a link there is refused, so
    that nothing outside is truncated or written."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC | \
        (os.O_APPEND if append else os.O_TRUNC)
    try:
        descriptor = os.open(path, flags, 0o666)
    except OSError as e:
        if e.errno == errno.ELOOP:
            raise UnsafeEntry(f"{path} is a link; a study never writes through a link")
        raise
    mode = ("a" if append else "w") + ("b" if binary else "")
    return os.fdopen(descriptor, mode, **({} if binary else {"errors": "replace"}))


def remove_file(path):
    """Removes PATH when it is a regular file; a link or a folder there is refused."""
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return
    if not stat.S_ISREG(mode):
        raise UnsafeEntry(f"{path} is not a file the study made")
    os.remove(path)


def remove_tree(path):
    """Removes the folder PATH with what it holds, when it is a folder; a link there is
    refused. Links inside are removed as links, never followed."""
    try:
        mode = os.lstat(path).st_mode
    except FileNotFoundError:
        return
    if not stat.S_ISDIR(mode):
        raise UnsafeEntry(f"{path} is not a folder the study made")
    shutil.rmtree(path)


def record_failure(results, name, reason):
    """Writes REASON into RESULTS/.failures/NAME for the study's closing lines, and says it
    on standard error (the engine's log) in any case: a full disk may leave no room for the
    record, never a record without its reason."""
    print(reason, file=sys.stderr)
    try:
        with open_write(entry(make_folders(results, ".failures"), name)) as f:
            f.write(reason + "\n")
    except (OSError, UnsafeEntry) as e:
        print(f"the reason could not be recorded in {results}/.failures/{name}: "
              f"{getattr(e, 'strerror', None) or e}", file=sys.stderr)
        remove_failure(results, name)


def remove_failure(results, name):
    """Removes the record RESULTS/.failures/NAME, if there is one."""
    try:
        remove_file(entry(results, f".failures/{name}"))
    except (OSError, UnsafeEntry):
        pass
