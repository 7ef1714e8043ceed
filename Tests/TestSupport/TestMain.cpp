#include <gtest/gtest.h>

#include <memory>

#include "Host/Core/Log.h"

namespace {

/// Fails the running test when a stream was still open while a destructor other
/// than its most-derived one ran: its worker may have called into the parts
/// already destroyed. The stream reports that deterministically, whether or not
/// the worker happened to run at that moment.
class StreamLifeCycleCheck : public Kestrova::Log::Sink
{
public:
	void write(const Kestrova::Log::Record& record) override
	{
		if (record.level == Kestrova::Log::Error && record.category == "Stream" &&
			record.text.find("was still open when the destructor of") != std::string::npos)
			ADD_FAILURE() << record.text;
	}
};

}  // namespace

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	// Warnings and errors stay visible in test output; tests that assert on log
	// lines install their own capture.
	Kestrova::Log::setGlobalLevel(Kestrova::Log::Warning);
	Kestrova::Log::addSink(std::make_shared<StreamLifeCycleCheck>());
	return RUN_ALL_TESTS();
}
