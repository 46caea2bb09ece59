# stop_quarn ends every quarn.exe under the same Wine server, and the language and serial
# tests share the prefix's registry and roaming folder: one at a time with the other
# suites that start the tool.
set(suite_test_properties RESOURCE_LOCK quarn_process)
