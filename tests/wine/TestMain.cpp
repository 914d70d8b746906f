// main of the Wine test programs: once every test has run and its results are printed, the
// program ends at once. Wine now and then hangs in a process's own tear-down (static destructors,
// DLL detach of the windowing DLLs under Xvfb); the results are known by then.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)status);
    return status;
}
