/*
 * Registers groups of shared flags on a CLI11 subcommand, so that the commands read tables, choose
 * columns and write results alike. Each function binds its flags to members of an options struct
 * taken by reference, and values arrive only when the command line is parsed. The struct must
 * therefore outlive the call and stay at its address. A flag that is not given leaves the member's
 * default, which the reading code takes as "detect" or "by the file name".
 */
#include "command_options.h"

#include "separator.h"

namespace orvandel_cli {

// A const pointer at namespace scope would be local to this file; the extern declaration in the
// header is what lets the commands link to it. They wrap it in std::string because two character
// pointers cannot be joined with +.
const char *const kTableFooter =
    "Tables: the separator is --sep's, else a tab for a .tsv or .tab name (any case) or\n"
    "--input-format tsv, else the one of comma, semicolon, tab or whitespace that splits\n"
    "the first lines alike. A first row of labels is a header. As R's read.csv and\n"
    "pandas read them, row names come from a first column under an empty corner cell\n"
    "(write.csv, to_csv) or a header one cell short (write.table), or by --row-names,\n"
    "and must be unique; under a named corner the first column is a variable. Empty\n"
    "cells, NA and NaN are missing. UTF-8 text (or a one-byte code such as Latin-1).\n";

void add_table_flags(CLI::App &command, TableOptions &options) {
  // Callbacks set a Presence and not a bool, because there are three states: yes, no, and detect
  // when neither flag is given. Only for detect does parse_table go by what the first row looks
  // like.
  auto *header = command.add_flag_callback(
      "--header", [&options] { options.header = Presence::yes; },
      "The first row holds column names (default: detected)");
  auto *no_header = command.add_flag_callback(
      "--no-header", [&options] { options.header = Presence::no; }, "The first row is data");
  header->excludes(no_header);
  auto *row_names = command.add_flag_callback(
      "--row-names", [&options] { options.row_names = Presence::yes; },
      "The first column holds row names (default: under an empty corner cell)");
  auto *no_row_names = command.add_flag_callback(
      "--no-row-names", [&options] { options.row_names = Presence::no; },
      "The first column is data");
  row_names->excludes(no_row_names);
  // The text is turned into a character during parsing, so a bad one is reported as a usage error
  // before any file is opened. A separator of 0 means not given, and a given one wins over
  // --input-format.
  command
      .add_option_function<std::string>(
          "--sep",
          [&options](const std::string &text) {
            const auto separator = separator_from_text(text);
            if (!separator)
              throw CLI::ValidationError("--sep", "not a separator: " + text +
                                                      " (one character, tab or whitespace)");
            options.separator = *separator;
          },
          "Cell separator: one character such as , or ; or |, tab, or whitespace (runs of "
          "blanks) (default: detected)")
      ->type_name("SEP");
  // An explicit csv differs from no format: for data.tsv it makes the separator detected, while no
  // format takes the tab from the name.
  command.add_option("--input-format", options.format,
                     "csv: separator detected (default); tsv: tab-separated (default for "
                     ".tsv, .tab); csv2: semicolons and decimal commas, as R's write.csv2")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "tsv", "csv2"}));
  // csv2 implies this as well. A comma as the cell separator is then refused in table_separator.
  command.add_flag("--decimal-comma", options.decimal_comma,
                   "Numbers have a decimal comma (1,5); a cell with a point is then no number");
}

void add_column_flags(CLI::App &command, TableOptions &options) {
  // One argument per use, so that in "--columns a,b data.csv" the file name is left for DATA. The
  // commas are split later, in chosen_columns.
  auto *columns = command
                      .add_option("--columns", options.columns,
                                  "Use only these columns, in this order: names, or numbers "
                                  "from 1 not counting the row-name column (as dominance --x)")
                      ->allow_extra_args(false)
                      ->type_name("COL,...");
  auto *drop = command
                   .add_option("--drop", options.drop,
                               "Leave out these columns (names or numbers, as --columns)")
                   ->allow_extra_args(false)
                   ->type_name("COL,...");
  columns->excludes(drop);
}

void add_weight_flags(CLI::App &command, WeightOptions &options) {
  auto *list = command.add_option("--weights", options.items,
                                  "One weight per column, comma-separated (default: all 1)")
                   ->allow_extra_args(false)
                   ->type_name("W1,W2,...");
  auto *file = command.add_option("--weights-file", options.file,
                                  "File of weights, separated by commas or line ends")
                   ->type_name("FILE");
  list->excludes(file);
}

void add_missing_flag(CLI::App &command, TableOptions &options) {
  // The check runs before the callback, so a misspelt policy is an error and does not quietly mean
  // keep.
  command
      .add_option_function<std::string>(
          "--na", [&options](const std::string &policy) { options.omit_missing = policy == "omit"; },
          "keep: missing values are passed on (default); omit: leave out the objects (rows) "
          "with a missing value in a column used, naming them on standard error")
      ->type_name("POLICY")
      ->check(CLI::IsMember({"keep", "omit"}));
}

void add_output_flags(CLI::App &command, OutputOptions &options, bool with_matrix) {
  command.add_option("-o,--output", options.path,
                     "Write to FILE (whole or not at all) instead of standard output")
      ->type_name("FILE");
  // A command without a matrix result stops here, and its --help does not show the flags below.
  if (!with_matrix) return;
  command
      .add_option("--format", options.format,
                  "csv, tsv, npy (NumPy float64) or long (row,column,distance per pair i < k) "
                  "(default: by the name of FILE: .tsv, .tab, .npy, else csv)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "tsv", "npy", "long"}));
  // Four rows give 4*3/2 = 6 values, for the pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3).
  command.add_flag("--condensed", options.condensed,
                   "Only the upper triangle, in scipy's pdist order (for linkage): one value a "
                   "line, or a 1-D npy array");
  command.add_flag("--strict", options.strict,
                   "Refuse a result with NaN, infinite or out-of-[0, 1] distances (exit 2, "
                   "nothing written) instead of warning");
}

void add_run_flags(CLI::App &command, RunOptions &options) {
  command.add_option("--threads", options.threads, "Threads to use (default 0: all cores)")
      ->type_name("N")
      ->check(CLI::Range(0, 4096));
  command.add_flag("-q,--quiet", options.quiet, "No progress bar");
}

}  // namespace orvandel_cli
