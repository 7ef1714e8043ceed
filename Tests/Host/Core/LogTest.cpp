/*
 * Tests the logger. A ScopedCapture sets the global level and records every accepted line until it
 * ends, then restores the previous level. Captures nest, so one line can reach several of them.
 * The console form of a message escapes unsafe bytes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Host/Core/Log.h"

using namespace Kestrova;

TEST(Log, WritesOnlyAtOrAboveTheGlobalLevel)
{
	Log::ScopedCapture capture(Log::Warning);
	Log::log(Log::Info, "Cat", "dropped");
	// Line -1 is accepted and stored as given.
	Log::log(Log::Warning, "Cat", "kept", "", -1);
	Log::log(Log::Error, "", "also kept");
	EXPECT_FALSE(Log::isAccepted(Log::Info, "Cat"));
	EXPECT_TRUE(Log::isAccepted(Log::Error, "Cat"));
	auto records = capture->records();
	ASSERT_EQ(records.size(), 2u);
	EXPECT_EQ(records[0].text, "kept");
	// Warning is level 3 and Error is 4, as used with the raw numbers below.
	EXPECT_EQ(records[0].level, 3);
	EXPECT_EQ(records[0].category, "Cat");
	EXPECT_EQ(records[0].line, -1);
	EXPECT_TRUE(capture->contains(4, "", "also kept"));
}

TEST(Log, ScopedCaptureRestoresLevelAndNests)
{
	int before = Log::globalLevel();
	{
		Log::ScopedCapture outer(Log::Debug);
		{
			Log::ScopedCapture inner(Log::Info);
			// Logged inside both captures, so each one records it.
			Log::log(Log::Info, "c", "both");
			EXPECT_EQ(inner->records().size(), 1u);
		}
		// Ending the inner capture restores the outer capture's level.
		EXPECT_EQ(Log::globalLevel(), Log::Debug);
		EXPECT_EQ(outer->records().size(), 1u);
	}
	EXPECT_EQ(Log::globalLevel(), before);
}

TEST(Log, ConcurrentWritersLoseNoLine)
{
	Log::ScopedCapture capture(Log::Debug);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([] {
			for (int i = 0; i < 500; ++i)
				Log::log(Log::Debug, "Threads", "line");
		});
	for (auto& t : threads)
		t.join();
	// 4 threads times 500 lines each gives 2000 records.
	EXPECT_EQ(capture->texts(Log::Debug, "Threads").size(), 2000u);
}

TEST(Log, TheConsoleShowsControlCharactersAndBidiOverridesEscapedAndContinuationLinesIndented)
{
	// Each pair is input then console form: bytes that are escaped appear as a backslash, x and
	// two lowercase hex digits, tab is kept, and a newline is followed by four spaces so a
	// continuation line cannot pass for a new record.
	const std::pair<std::string, std::string> cases[] = {
		{"plain text", "plain text"},
		{"name\x1b[2Jcleared", "name\\x1b[2Jcleared"},
		{"joint\n12:00:00.000 ERROR [x] forged", "joint\n    12:00:00.000 ERROR [x] forged"},
		{"bell\a and carriage\r return", "bell\\x07 and carriage\\x0d return"},
		{"tab\tstays, delete\x7f does not", "tab\tstays, delete\\x7f does not"},
		{"UTF-8 \xc3\xa9 stays", "UTF-8 \xc3\xa9 stays"},
		{"C1 CSI \xc2\x9b"
		 "2J and NEL \xc2\x85",
			"C1 CSI \\xc2\\x9b"
			"2J and NEL \\xc2\\x85"},
		{"raw \x9b"
		 "2J and a cut \xe2\x80",
			"raw \\x9b"
			"2J and a cut \\xe2\\x80"},
		{"file\xe2\x80\xaetxt.exe", "file\\xe2\\x80\\xaetxt.exe"},
		{"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\xa8", "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9\\xe2\\x80\\xa8"},
		{"NBSP \xc2\xa0, euro \xe2\x82\xac, emoji \xf0\x9f\x99\x82 stay",
			"NBSP \xc2\xa0, euro \xe2\x82\xac, emoji \xf0\x9f\x99\x82 stay"},
		{"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
	};
	for (const auto& [text, shown] : cases)
		EXPECT_EQ(Log::printableOnConsole(text), shown) << text;
}
