/*
 * Tests a std::istream-style stream reading in place over a non-owning byte view, covering
 * formatted reads, seeking and end-of-data behaviour.
 */
#include <gtest/gtest.h>

#include <string>

#include "Host/Core/ByteBufferStream.h"

using namespace Kestrova;

TEST(ByteBufferStreamTest, ReadsAndSeeksInPlace)
{
	const std::string bytes = "ply\n12 34\n";
	ByteBufferStream stream(ByteBufferView(bytes.data(), bytes.size()));
	std::string word;
	int a = 0, b = 0;
	stream >> word >> a >> b;
	EXPECT_EQ(word, "ply");
	EXPECT_EQ(a, 12);
	EXPECT_EQ(b, 34);
	// Reading "ply", 12 and 34 consumes bytes 0..8, so the position is 9, before the final
	// newline.
	EXPECT_EQ(stream.tellg(), std::streampos(9));

	// The data is 10 bytes long, so three back from the end is index 7, the '3' of "34".
	stream.seekg(-3, std::ios::end);
	EXPECT_EQ(stream.get(), '3');
	stream.seekg(0);
	EXPECT_EQ(stream.get(), 'p');
	stream.seekg(100);
	EXPECT_TRUE(stream.fail()) << "a seek past the end must fail";

	stream.clear();
	stream.seekg(0);
	char buffer[32];
	stream.read(buffer, sizeof(buffer));
	// Only the 10 available bytes arrive in the 32-byte buffer, and the short read sets eof.
	EXPECT_EQ(stream.gcount(), static_cast<std::streamsize>(bytes.size()));
	EXPECT_TRUE(stream.eof());

	ByteBufferStream empty{ByteBufferView()};
	EXPECT_EQ(empty.get(), std::char_traits<char>::eof());
}
