# The tools of these tests are named like the real one, which every stop ends: one at a
# time with the other suites that start it. Writing a gigabyte through a slow reader may
# take minutes on a busy machine.
set(suite_test_properties RESOURCE_LOCK quarn_process TIMEOUT 600)
