#pragma once

// The subcommands an operator runs against the server's database, beside the
// serving itself:
//   college-server catalogue import FILE [--allow-removing-owned] [--progress]
//   college-server catalogue export [FILE]
//   college-server points grant|revoke USER AMOUNT --reason TEXT
//   college-server points history USER
//   college-server check
// each with [--db FILE|postgresql://ADDRESS] [--db-password-file FILE]. Only an import
// makes a SQLite database that is not there yet (with the file's catalogue and no demo seed).
// A new subcommand is one more entry in the table of AdminCommand.cpp.

#include <iosfwd>
#include <string>
#include <vector>

namespace AdminCommand {

// True when `name` (the first argument) is one of the subcommands.
bool Handles(const std::string& name);

// Runs the subcommand named by arguments[0]. Returns the exit status: 0 done,
// 1 refused or differences found, 2 a wrong command line.
int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

const char* Usage();

} // namespace AdminCommand
