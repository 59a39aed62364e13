// Runs a short Python script with the system's Python (Debian's numpy and scipy) on samples the
// test made, and reads back the numbers it prints.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Writes `samples` as text to `data_file`, runs `script` with the file as
// its one argument, and returns every number it printed.
inline std::vector<double> run_python(const std::string& script, const std::vector<float>& samples,
                                      const std::string& data_file)
{
    {
        std::ofstream out(data_file);
        out.precision(9);
        for (float v : samples) out << v << "\n";
    }
    const std::string script_file = data_file + ".py";
    std::ofstream(script_file) << script;
    std::vector<double> numbers;
    std::FILE* p = popen(("/usr/bin/python3 '" + script_file + "' '" + data_file + "' 2>&1").c_str(), "r");
    if (!p) return numbers;
    std::string text;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
    std::istringstream in(text);
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}
