// Command-line flags as a table: each row names a flag, its value and its help text, and
// applies it to the options of one subcommand. A new flag is one more row.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace cli {

template <typename Options>
struct Flag {
    const char* name;       // "--width"
    const char* alias;      // "-o", or null
    const char* valueName;  // "W" in the help; null: the flag takes no value
    const char* help;       // null: a hidden flag (for tests), left out of --help
    // Applies the value ("" for a flag without one); false with `error` set when it is bad.
    bool (*apply)(Options& options, const std::string& value, std::string* error);
};

template <typename Options, size_t N>
const Flag<Options>* findFlag(const Flag<Options> (&table)[N], const std::string& name) {
    for (const Flag<Options>& flag : table)
        if (name == flag.name || (flag.alias && name == flag.alias)) return &flag;
    return nullptr;
}

// Applies `args` in order: "--name value", "--name=value" or a bare flag. A flag given twice
// takes its last value. Anything that is not a flag of the table is an error.
template <typename Options, size_t N>
bool parseFlags(const Flag<Options> (&table)[N], const std::vector<std::string>& args, Options& options,
                std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        const Flag<Options>* flag = findFlag(table, name);
        if (!flag) {
            *error = (name.empty() || name[0] != '-') ? "unexpected argument '" + args[i] + "'"
                                                      : "unknown flag " + name;
            return false;
        }
        if (flag->valueName && !inlineValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value (" + flag->valueName + ")";
                return false;
            }
            value = args[++i];
        } else if (!flag->valueName && inlineValue) {
            *error = name + " takes no value";
            return false;
        }
        std::string problem;
        if (!flag->apply(options, value, &problem)) {
            *error = name + ": " + problem;
            return false;
        }
    }
    return true;
}

// One line per visible flag: names and value in a column, then the help text.
template <typename Options, size_t N>
void printFlags(FILE* out, const Flag<Options> (&table)[N]) {
    for (const Flag<Options>& flag : table) {
        if (!flag.help) continue;
        // "-o, --output", but "--lacunarity, --dimension": a long alias follows the name.
        std::string names = !flag.alias                         ? std::string("    ") + flag.name
                            : strncmp(flag.alias, "--", 2) == 0 ? std::string("    ") + flag.name + ", " + flag.alias
                                                                : std::string(flag.alias) + ", " + flag.name;
        if (flag.valueName) names += std::string(" ") + flag.valueName;
        if (names.size() < 24)
            fprintf(out, "  %-24s ", names.c_str());
        else
            fprintf(out, "  %s\n  %-24s ", names.c_str(), "");
        // Help texts may run over several lines; each continues in the help column.
        for (const char* c = flag.help; *c; ++c) {
            if (*c == '\n')
                fprintf(out, "\n  %-24s ", "");
            else
                fputc(*c, out);
        }
        fputc('\n', out);
    }
}

}  // namespace cli
