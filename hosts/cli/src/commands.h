// The subcommands of the tool, each registered on the top-level app with
// its flags, help and examples; each runs from its CLI11 callback.
#pragma once

#include <CLI/CLI.hpp>

namespace orvandel_cli {

void add_gdm_command(CLI::App &app);
void add_mismatch_command(CLI::App &app);
void add_neighbors_command(CLI::App &app);
void add_dominance_command(CLI::App &app);
void add_coefficient_command(CLI::App &app);
void add_demo_command(CLI::App &app);

}  // namespace orvandel_cli
