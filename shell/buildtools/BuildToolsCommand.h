#pragma once

// The college-buildtools program: runs one build helper named on the command line on the
// real platform pieces and prints its result. Exit 0 with the result, 1 when the helper
// reports an error, 2 on bad usage.

#include <ostream>
#include <string>
#include <vector>

int RunBuildTools(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
