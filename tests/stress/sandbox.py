"""What the root stress tests share: Landlock, so that a run as root writes nowhere but
beneath its scratch folder."""

import ctypes
import os
import signal
import stat
import struct
import sys
import traceback

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long


def confine(writable, who):
    """Confines this process and all it starts to writing beneath `writable`; exits loudly when it cannot."""
    def fail(why):
        sys.exit("%s: cannot confine the run to the scratch folder: %s" % (who, why))

    def call(number, *arguments):
        result = libc.syscall(ctypes.c_long(number), *arguments)
        return result, ctypes.get_errno()

    create, add, restrict = 444, 445, 446  # the same number on every architecture
    abi, error = call(create, None, ctypes.c_long(0), ctypes.c_long(1))
    if abi < 2:
        fail("Landlock ABI %d (%s); moving files between folders needs 2" % (abi, os.strerror(error)))
    folder_access = sum(1 << bit for bit in (1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13))  # writes, removals, REFER
    file_access = 1 << 1
    if abi >= 3:
        folder_access |= 1 << 14  # TRUNCATE
        file_access |= 1 << 14
    attributes = ctypes.c_uint64(folder_access)
    ruleset, error = call(create, ctypes.byref(attributes), ctypes.c_long(8), ctypes.c_long(0))
    if ruleset < 0:
        fail("landlock_create_ruleset: %s" % os.strerror(error))
    for path in writable:
        fd = os.open(path, os.O_PATH | os.O_CLOEXEC)
        access = folder_access if stat.S_ISDIR(os.fstat(fd).st_mode) else file_access
        rule = ctypes.create_string_buffer(struct.pack("=Qi", access, fd), 12)
        result, error = call(add, ctypes.c_long(ruleset), ctypes.c_long(1), rule, ctypes.c_long(0))
        os.close(fd)
        if result != 0:
            fail("rule for %s: %s" % (path, os.strerror(error)))
    result, error = call(restrict, ctypes.c_long(ruleset), ctypes.c_long(0))
    if result != 0 and error == 1:  # EPERM: without CAP_SYS_ADMIN, "no new privileges" first
        libc.prctl(ctypes.c_int(38), ctypes.c_long(1), ctypes.c_long(0), ctypes.c_long(0), ctypes.c_long(0))
        result, error = call(restrict, ctypes.c_long(ruleset), ctypes.c_long(0))
    if result != 0:
        fail("landlock_restrict_self: %s" % os.strerror(error))
    os.close(ruleset)


def run_confined(writable, who, work):
    """Runs work() in a child confined to writing beneath `writable`, which dies with its
    parent; returns the child's exit status (work's return value, 1 when it raised)."""
    sys.stdout.flush()
    child = os.fork()
    if child == 0:
        code = 1
        try:
            libc.prctl(ctypes.c_int(1), ctypes.c_long(signal.SIGKILL))  # PR_SET_PDEATHSIG
            confine(writable, who)
            code = work()
        except SystemExit as stop:
            print(stop)
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    _, status = os.waitpid(child, 0)
    return os.waitstatus_to_exitcode(status)
