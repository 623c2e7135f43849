#pragma once
// The tool's option table: the 14 options it understands, in help order.
#include "Compare/CommandLineParser.h"

/// Number of rows of the option table.
const unsigned kNumCommandLineArguments = 14;

/// The option rows; built before main because their texts come from the tool's message table.
extern const QELCommandLineParser::CommandLineArgument commandLineArguments[kNumCommandLineArguments];
