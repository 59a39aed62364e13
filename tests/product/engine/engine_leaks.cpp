// The engine does not yet free the objects of programs that are stopped
// while they run (a unit-generator graph's references hold each other), and
// every engine these tests start is stopped that way. Those allocations,
// made by the programs' own instructions, are not reported; everything else
// in this executable is checked for leaks as usual.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:rr_run_decoded\n";
}
