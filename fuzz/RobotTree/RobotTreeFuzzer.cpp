/*
 * Splits each input at the first separator into URDF and SRDF text, builds a RobotTree from the
 * two, and checks the properties the rest of the model depends on: segment and joint counts, the
 * root, a segment map ordered so parents come before children, a valid chain from the root to
 * every leaf, and groups that agree with the tree. A description that throws std::runtime_error
 * counts as refused. Any broken property prints its condition and aborts, so the crash file names
 * it. Logging is turned off once, before the first input is handled.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <console_bridge/console.h>

#include "Host/Core/Log.h"
#include "Source/Model/RobotTree.h"

using namespace Kestrova;
using namespace Kestrova::Robotics;

namespace {

// The input is the URDF text, this separator, then the SRDF text.
const std::string separator = "\n@@SRDF@@\n";

// Names the broken invariant before aborting, so that a crash file explains itself.
#define REQUIRE(condition)                                                                                                       \
	do                                                                                                                           \
	{                                                                                                                            \
		if (!(condition))                                                                                                        \
		{                                                                                                                        \
			std::fprintf(stderr, "broken invariant: %s\n", #condition);                                                          \
			std::abort();                                                                                                        \
		}                                                                                                                        \
	} while (false)

// Turns off console_bridge output, which the URDF parsing reports through, and removes the console
// sink from Log. The global level stays at Debug, so debug messages still pass the level check but
// have no console to print to.
void silenceLogs()
{
	console_bridge::setLogLevel(console_bridge::CONSOLE_BRIDGE_LOG_NONE);
	Log::removeSink(Log::consoleSink());
	Log::setGlobalLevel(Log::Debug);
}

// What the rest of the model relies on once a tree is built.
void checkTree(const RobotTree& tree)
{
	const auto& segments = tree.segments();
	// Called with false, the joint count must equal the segment count.
	REQUIRE(tree.numJoints(false) == tree.numSegments());
	REQUIRE(tree.root(false) != nullptr && tree.root(true) != nullptr);
	// The map's first entry, its smallest key, must be the same object as root(false).
	REQUIRE(segments.begin()->second == tree.root(false));
	for (const auto& entry : segments)
	{
		REQUIRE(entry.first == entry.second->name());
		for (const auto& child : entry.second->link().children())
		{
			// a parent is listed before its children, and shares them with the map
			REQUIRE(segments.key_comp()(entry.first, child->name()));
			REQUIRE(segments.item(child->name()) == child);
			REQUIRE(child->parent() == entry.first);
		}
	}
	for (const auto& leaf : tree.leafs())
	{
		// Every leaf must be reachable from the root by a chain the tree accepts as valid, and
		// that chain's second bound must name the leaf.
		const auto chain = tree.getChain(tree.root(false)->name(), leaf->name());
		REQUIRE(chain && tree.isChainValid(*chain));
		REQUIRE((*chain)->boundsNames().second == leaf->name());
	}
	for (const auto& entry : tree.groups())
	{
		const auto& group = entry.second;
		REQUIRE(group->name() == entry.first);
		for (const auto& member : group->segments())
			REQUIRE(tree.segment(member.first) == member.second);
		// A group that converts to a chain must start that chain at the group's own root.
		if (const auto chain = group->asChain())
			REQUIRE((*chain)->bounds().first == group->root());
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The comma expression runs silenceLogs exactly once, on the first call, through static
	// initialisation.
	static const bool silenced = (silenceLogs(), true);
	(void)silenced;

	const std::string input(reinterpret_cast<const char*>(data), size);
	// Only the first separator splits the input; any later copies stay inside the SRDF text. For
	// example, "A\n@@SRDF@@\nB" gives the URDF "A" and the SRDF "B", since separator.size() is 10.
	const auto split = input.find(separator);
	if (split == std::string::npos)
		return 0;
	// Only std::runtime_error counts as a refusal; any other exception leaves the function and
	// ends the run.
	try
	{
		const RobotTree tree(input.substr(0, split), input.substr(split + separator.size()));
		checkTree(tree);
	}
	catch (const std::runtime_error&)
	{
		// unparsable descriptions are refused, which is the expected outcome
	}
	return 0;
}
