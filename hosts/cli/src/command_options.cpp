#include "command_options.h"

namespace orvandel_cli {

void add_table_flags(CLI::App &command, TableOptions &options) {
  auto *header = command.add_flag_callback(
      "--header", [&options] { options.header = Presence::yes; },
      "The first row holds column names (default: detected)");
  auto *no_header = command.add_flag_callback(
      "--no-header", [&options] { options.header = Presence::no; }, "The first row is data");
  header->excludes(no_header);
  auto *row_names = command.add_flag_callback(
      "--row-names", [&options] { options.row_names = Presence::yes; },
      "The first column holds row names (default: detected)");
  auto *no_row_names = command.add_flag_callback(
      "--no-row-names", [&options] { options.row_names = Presence::no; },
      "The first column is data");
  row_names->excludes(no_row_names);
}

void add_output_flags(CLI::App &command, OutputOptions &options, bool with_format) {
  command.add_option("-o,--output", options.path,
                     "Write to FILE (whole or not at all) instead of standard output")
      ->type_name("FILE");
  if (with_format)
    command.add_option("--format", options.format, "Output format (default: csv)")
        ->check(CLI::IsMember({"csv", "tsv"}));
}

void add_run_flags(CLI::App &command, RunOptions &options) {
  command.add_option("--threads", options.threads, "Threads to use (default 0: all cores)")
      ->type_name("N")
      ->check(CLI::Range(0, 4096));
  command.add_flag("-q,--quiet", options.quiet, "No progress bar");
}

}  // namespace orvandel_cli
