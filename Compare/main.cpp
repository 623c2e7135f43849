#include "Compare/CompareTool.h"

/// @brief Runs brindle-compare on the process's arguments and streams.
int main(int argc, char** argv)
{
    return RunBrindleCompare(argc, argv, stdout, stderr);
}
