#include "command_line.h"

#include <algorithm>

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool ReadCommandLine(int argc, char** argv, const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags, std::vector<CommandLineItem>& items,
                     std::string& error) {
    bool plainOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (plainOnly || word == "-" || word.empty() || word[0] != '-') {
            items.push_back({"", word});
            continue;
        }
        if (word == "--") {
            plainOnly = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (const auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
            value = word.substr(eq + 1);
            word.resize(eq);
            inlineValue = true;
        }
        if (Listed(flags, word) && !inlineValue) {
            items.push_back({word, ""});
        } else if (Listed(withValue, word)) {
            if (!inlineValue) {
                if (i + 1 >= argc) {
                    error = word + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            items.push_back({word, value});
        } else {
            error = "unknown option " + std::string(argv[i]);
            return false;
        }
    }
    return true;
}
