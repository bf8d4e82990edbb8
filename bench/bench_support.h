// What the benchmark drivers share: the display files they give the door,
// the statistics of their samples, and the rows they print (one a figure,
// tab-separated: name, door, baseline, ratio door / baseline, target,
// verdict).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A display file of `bytes` bytes, CR LF line ends: mostly short coloured
// lines with CP437 shading and boxes, and every 25th line a long run of
// cursor moves and blocks, as ANSI art is drawn. No byte of a line is a
// line end, a NUL or a Ctrl-Z, so the caller receives the file without its
// line ends.
std::string ansiScreen(size_t bytes, uint32_t seed);
// The bytes the caller receives for `screen`: all but its line ends.
size_t sentSize(const std::string& screen);
void writeFile(const std::string& path, const std::string& bytes);
// The number a file holds, -1 when it holds none.
long readKb(const std::string& path);

double median(std::vector<double> v);
// The value below which `p` per cent of the samples lie (the largest for a
// p at or above 100 - 100 / n).
double percentile(std::vector<double> v, double p);
double mean(const std::vector<double>& v);
std::string fixed(double value, int decimals);

// A figure with a target: `met` says whether the door meets it.
void row(const std::string& figure, const std::string& door, const std::string& baseline,
         double ratio, const std::string& target, bool met);
// A row shown for what it says, held to no target.
void rowWithoutTarget(const std::string& figure, const std::string& door,
                      const std::string& baseline, double ratio);
// A figure without one.
void noTargetRow(const std::string& figure, const std::string& door, const std::string& base,
                 double ratio);

// Ends the driver with status 1: a figure that cannot be measured, or whose
// run did not go as it must for the figure to mean anything.
[[noreturn]] void fail(const std::string& what);
