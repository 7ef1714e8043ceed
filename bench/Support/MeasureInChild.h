#pragma once

// Runs a piece of work in a forked child and reports its wall time, the CPU time the
// child used and its peak resident memory. A fresh process per measurement keeps
// the peak of one size from hiding the next one and keeps freed memory that the
// allocator holds on to out of the figures.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace KestrovaBench {

struct ChildMeasurement
{
	double wallSeconds = 0.0;
	/// User and system time of the whole child, including the fork's own small share.
	double cpuSeconds = 0.0;
	/// Highest resident set of the child, in MiB.
	double peakResidentMiB = 0.0;
	/// Resident set when the work started (what the child inherited), in MiB.
	double startResidentMiB = 0.0;
};

inline double residentMiB(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const size_t length = std::strlen(field);
	while (std::getline(status, line))
	{
		if (line.compare(0, length, field) == 0)
			return std::stod(line.substr(length + 1)) / 1024.0;
	}
	return 0.0;
}

/// Empty when the child could not be started or did not end normally (killed, or
/// work that returned false).
template <typename Work>
std::optional<ChildMeasurement> measureInChild(Work&& work)
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return std::nullopt;
	const pid_t child = fork();
	if (child < 0)
	{
		close(pipeEnds[0]);
		close(pipeEnds[1]);
		return std::nullopt;
	}
	if (child == 0)
	{
		close(pipeEnds[0]);
		double figures[2] = {residentMiB("VmRSS:"), 0.0};
		const auto start = std::chrono::steady_clock::now();
		const bool ok = work();
		figures[1] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		const bool written = write(pipeEnds[1], figures, sizeof(figures)) == static_cast<ssize_t>(sizeof(figures));
		_exit(ok && written ? 0 : 1);
	}
	close(pipeEnds[1]);
	double figures[2] = {0.0, 0.0};
	const bool received = read(pipeEnds[0], figures, sizeof(figures)) == static_cast<ssize_t>(sizeof(figures));
	close(pipeEnds[0]);
	int status = 0;
	rusage usage{};
	if (wait4(child, &status, 0, &usage) != child || !received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return std::nullopt;
	ChildMeasurement measurement;
	measurement.startResidentMiB = figures[0];
	measurement.wallSeconds = figures[1];
	measurement.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
		static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
	measurement.peakResidentMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
	return measurement;
}

}  // namespace KestrovaBench
