// orvandel: distance matrices and the dominance coefficient of data tables
// on disk, computed by liborvandel.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

#include "commands.h"
#include "input_error.h"
#include "output_file.h"
#if ORVANDEL_CLI_THREADED
#include "orvandel_parallel.h"
#endif

namespace {

std::string quoted(const std::string &text) { return orvandel_cli::quoted_text(text); }

int fail(int status, const char *message) {
  std::fflush(stdout);
  std::fprintf(stderr, "orvandel: %s\n", message);
  return status;
}

// "unknown flag ..." for the first argument of the command given that
// looks like a flag and that the command did not take; "" when none.
std::string unknown_flag(const CLI::App &app) {
  for (const CLI::App *command : app.get_subcommands()) {
    for (const std::string &argument : command->remaining()) {
      if (argument.size() < 2 || argument[0] != '-') continue;
      // A negative number is a value gone astray, not a flag.
      if (argument[1] == '.' || (argument[1] >= '0' && argument[1] <= '9')) continue;
      return "unknown flag " + quoted(argument) + " for " + command->get_name() +
             " (see orvandel " + command->get_name() + " --help)";
    }
  }
  return "";
}

// The help or the version, written as a result is: a standard output that
// takes nothing (a full disk, /dev/full) is told, not passed over.
int show(const CLI::App &app, const CLI::Error &e) {
  std::ostringstream text;
  const int status = app.exit(e, text, text);
  orvandel_cli::write_output("", text.str());
  return status;
}

std::string version_text() {
  std::string text = std::string("orvandel ") + ORVANDEL_VERSION;
#if ORVANDEL_CLI_THREADED
  text += std::string("\nkernels: ") + orvandel_kernel_set();
#endif
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace orvandel_cli;
  CLI::App app{"orvandel: distance matrices and dominance of data tables (CSV, TSV and other delimited text)", "orvandel"};
  app.require_subcommand(1);
  // The version CMake took from the VERSION file, and the kernels the
  // library runs on this processor.
  app.set_version_flag("--version", version_text, "Print the version and the kernels in use, and exit");
  app.footer("Run 'orvandel COMMAND --help' for a command's flags and examples.\n");
  add_gdm_command(app);
  add_mismatch_command(app);
  add_neighbors_command(app);
  add_dominance_command(app);
  add_coefficient_command(app);
  add_demo_command(app);
  // The top level takes --help and --version only: a first word that names
  // no command is a command mistyped (or a command's flag put before it),
  // which CLI11 would call a missing command.
  std::string names;
  bool known = false;
  for (const CLI::App *command : app.get_subcommands({})) {
    names += (names.empty() ? "" : ", ") + command->get_name();
    if (argc > 1 && command->get_name() == argv[1]) known = true;
  }
  if (argc > 1 && !known) {
    const std::string first = argv[1];
    const bool own_flag = first == "-h" || first == "--help" || first == "--help-all" || first == "--version";
    if (first[0] != '-') {
      const std::string message = "unknown command \"" + first + "\" (commands: " + names +
                                  "; see orvandel --help)";
      return fail(kExitBadInput, message.c_str());
    }
    if (!own_flag) {
      const std::string message = "unknown flag \"" + first +
                                  "\" (a command's flags come after it; see orvandel --help)";
      return fail(kExitBadInput, message.c_str());
    }
  }
  try {
    try {
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
      return show(app, e);
    } catch (const CLI::CallForAllHelp &e) {
      return show(app, e);
    } catch (const CLI::CallForVersion &e) {
      return show(app, e);
    }
  } catch (const CLI::ParseError &e) {
    // CLI11 checks the required flags before it complains of unknown ones,
    // while a flag mistyped is the likelier fault and often the cause.
    if (const std::string flag = unknown_flag(app); !flag.empty())
      return fail(kExitBadInput, flag.c_str());
    const std::string message = std::string(e.what()) + " (see orvandel --help)";
    return fail(kExitBadInput, message.c_str());
  } catch (const InputError &e) {
    return fail(kExitBadInput, e.what());
  } catch (const RunError &e) {
    return fail(kExitFailure, e.what());
  } catch (const std::bad_alloc &) {
    return fail(kExitFailure, "out of memory");
  }
  return 0;
}
