// Built-in option strings for the sanitizer runtimes; compiled into the
// executables of a -DORVO_SANITIZE=ON build only. Options given in the
// environment still override these.
//
// exitcode 86 keeps a sanitizer report apart from the tool's own failure
// status 1 in tests that look at the status alone.

extern "C" {

const char* __asan_default_options() {
  return "halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=86:"
         "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1:exitcode=86"; }

const char* __lsan_default_options() { return "exitcode=86"; }

const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1:exitcode=86"; }

}  // extern "C"
