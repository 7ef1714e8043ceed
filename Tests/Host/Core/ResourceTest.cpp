/*
 * Tests named resource repositories and the zstd compression context. A repository registers
 * itself on construction, and queries go to the repository with the given name. The zstd tests
 * check a round trip, rejection of damaged or foreign data, and sharing one context across
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "Host/Core/ResourceRepository.h"
#include "Host/Core/ZstdContext.h"

using namespace Kestrova;

namespace {

// In-memory repository whose items map holds path to content.
class MapRepository : public Resource::Repository
{
public:
	explicit MapRepository(std::string name)
		: m_name(std::move(name))
	{
		// Registration happens on construction, so the repository is visible as soon as it exists.
		Resource::addRepository(this);
	}
	std::string name() const override { return m_name; }
	bool contains(const std::string_view& n) const override { return m_items.count(std::string(n)) > 0; }
	std::optional<ByteBuffer> query(const std::string_view& n) const override
	{
		auto it = m_items.find(std::string(n));
		if (it == m_items.end())
			return std::nullopt;
		return ByteBuffer::fromString(it->second);
	}
	std::map<std::string, std::string> m_items;

private:
	std::string m_name;
};

}  // namespace

TEST(ResourceRepository, QueriesForwardByRepositoryNameAndEndWithTheRepository)
{
	{
		MapRepository repository("TestData");
		repository.m_items["a/b.txt"] = "hello";
		EXPECT_TRUE(Resource::contains("TestData", "a/b.txt"));
		EXPECT_EQ(Resource::query("TestData", "a/b.txt")->toString(), "hello");
		// Lookup matches the path text exactly, so a leading slash finds nothing.
		EXPECT_FALSE(Resource::query("TestData", "/a/b.txt"));
		EXPECT_FALSE(Resource::query("Other", "a/b.txt"));
	}
	// After the repository is destroyed, queries under its name find nothing.
	EXPECT_FALSE(Resource::query("TestData", "a/b.txt"));
}

TEST(Zstd, RoundTripAndCorruptFrames)
{
	Compression::zstd::Context zstd;
	std::string text(10000, 'x');
	text += "tail";
	ByteBuffer frame = zstd.compress(ByteBuffer::fromString(text));
	ASSERT_FALSE(frame.empty());
	// 10000 repeated bytes compress below their original size.
	EXPECT_LT(frame.size(), text.size());
	auto back = zstd.decompress(frame);
	ASSERT_TRUE(back);
	EXPECT_EQ(back->toString(), text);

	ByteBuffer truncated(frame.data(), frame.size() - 3);
	EXPECT_FALSE(zstd.decompress(truncated));
	ByteBuffer garbage = ByteBuffer::fromString("not a zstd frame at all");
	EXPECT_FALSE(zstd.decompress(garbage));
	EXPECT_FALSE(zstd.decompress(ByteBuffer()));
	ByteBuffer flipped = frame;
	flipped.data()[frame.size() / 2] ^= 0xFF;
	auto damaged = zstd.decompress(flipped);
	// A flipped byte may go undetected, so the only demand is that any result has the original
	// length.
	EXPECT_TRUE(!damaged || damaged->size() == text.size());
}

TEST(Zstd, ConcurrentDecompressionWithOneContext)
{
	Compression::zstd::Context zstd;
	std::string text(50000, 'k');
	ByteBuffer frame = zstd.compress(ByteBuffer::fromString(text));
	std::vector<std::thread> threads;
	std::atomic<int> good{0};
	for (int t = 0; t < 4; ++t)
		threads.emplace_back([&] {
			for (int i = 0; i < 50; ++i)
				if (auto out = zstd.decompress(frame); out && out->size() == text.size())
					++good;
		});
	for (auto& t : threads)
		t.join();
	// 4 threads times 50 decompressions each must all succeed, giving 200.
	EXPECT_EQ(good.load(), 200);
}
