// STL: triangles with a facet normal each, as text ("solid ... endsolid") or
// binary (80-byte header, triangle count, 50 bytes per triangle).

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>

#include "Host/Geometry/MeshReaderTools.h"

namespace Kestrova {
namespace MeshIO {

namespace {

using Detail::failure;

const std::string format = "STL";

struct Facet
{
	Eigen::Vector3d normal;
	Eigen::Vector3d corners[3];
	std::optional<Eigen::Vector3f> color;
};

float loadFloat(const char* bytes)
{
	// STL is little endian; so is every host this runs on.
	float value;
	std::memcpy(&value, bytes, sizeof(value));
	return value;
}

/// Welds corners at the same position (when asked) and gives each facet its normal.
ReadResult buildMesh(const std::vector<Facet>& facets, const ReadOptions& options)
{
	Detail::MeshArrays arrays;
	arrays.faces.reserve(facets.size());
	auto lessThan = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
		return std::tie(a.x(), a.y(), a.z()) < std::tie(b.x(), b.y(), b.z());
	};
	std::map<Eigen::Vector3d, int, decltype(lessThan)> positions(lessThan);
	const bool withColors = options.colors && !facets.empty() &&
		std::all_of(facets.begin(), facets.end(), [](const Facet& facet) { return facet.color.has_value(); });
	for (const auto& facet : facets)
	{
		Eigen::Vector3i face;
		for (int c = 0; c < 3; ++c)
		{
			if (!facet.corners[c].allFinite())
				return failure(format, "facet " + std::to_string(&facet - facets.data()) + " has a non-finite coordinate");
			int index = static_cast<int>(arrays.vertices.size());
			if (options.mergeVertices)
			{
				auto [it, inserted] = positions.emplace(facet.corners[c], index);
				index = it->second;
				if (!inserted)
				{
					face[c] = index;
					continue;
				}
			}
			arrays.vertices.push_back(facet.corners[c]);
			face[c] = index;
		}
		const int facetIndex = static_cast<int>(arrays.faces.size());
		arrays.faces.push_back(face);
		if (options.normals)
		{
			// Many writers leave the normal zero; the winding then gives it.
			Eigen::Vector3d normal = facet.normal;
			if (!normal.allFinite() || normal.norm() == 0)
				normal = (facet.corners[1] - facet.corners[0]).cross(facet.corners[2] - facet.corners[0]);
			arrays.normals.push_back(normal.allFinite() ? normal : Eigen::Vector3d::Zero());
			arrays.normalFaces.emplace_back(facetIndex, facetIndex, facetIndex);
		}
		if (withColors)
		{
			arrays.colors.push_back(*facet.color);
			arrays.colorFaces.emplace_back(facetIndex, facetIndex, facetIndex);
		}
	}
	return arrays.build(format);
}

ReadResult readBinary(const std::string& data, const ReadOptions& options)
{
	if (data.size() < 84)
		return failure(format, "binary data of " + std::to_string(data.size()) + " bytes is shorter than the 84-byte header");
	uint32_t count;
	std::memcpy(&count, data.data() + 80, sizeof(count));
	const uint64_t available = (data.size() - 84) / 50;
	if (count > available)
		return failure(format,
			"the header declares " + std::to_string(count) + " triangles, but the data holds only " + std::to_string(available));
	std::vector<Facet> facets(count);
	for (uint32_t i = 0; i < count; ++i)
	{
		const char* record = data.data() + 84 + 50 * static_cast<size_t>(i);
		Facet& facet = facets[i];
		facet.normal = Eigen::Vector3d(loadFloat(record), loadFloat(record + 4), loadFloat(record + 8));
		for (int c = 0; c < 3; ++c)
		{
			const char* corner = record + 12 + 12 * c;
			facet.corners[c] = Eigen::Vector3d(loadFloat(corner), loadFloat(corner + 4), loadFloat(corner + 8));
		}
		// VisCAM/SolidView colour: bit 15 set marks a valid colour, then 5 bits each of red, green, blue.
		uint16_t attribute;
		std::memcpy(&attribute, record + 48, sizeof(attribute));
		if (attribute & 0x8000)
			facet.color =
				Eigen::Vector3f(((attribute >> 10) & 31) / 31.f, ((attribute >> 5) & 31) / 31.f, (attribute & 31) / 31.f);
	}
	return buildMesh(facets, options);
}

ReadResult readAscii(const std::string& data, const ReadOptions& options)
{
	Detail::Tokenizer tokens(data);
	std::vector<Facet> facets;
	auto expect = [&](const char* keyword) { return tokens.next() == keyword; };
	auto readVector = [&](Eigen::Vector3d& vector) {
		for (int i = 0; i < 3; ++i)
			if (!Detail::parseNumber(tokens.next(), vector[i]))
				return false;
		return true;
	};
	auto where = [&] { return " (facet " + std::to_string(facets.size()) + ")"; };
	std::string_view token = tokens.next();
	if (token != "solid")
		return failure(format, "text data does not begin with \"solid\"");
	// A solid's name runs up to its first "facet" or "endsolid".
	bool inName = true;
	while (true)
	{
		token = tokens.next();
		if (token.empty())
			return failure(format, "the text ends without \"endsolid\"");
		if (token == "facet")
		{
			Facet facet;
			if (!expect("normal") || !readVector(facet.normal))
				return failure(format, "malformed \"facet normal\"" + where());
			if (!expect("outer") || !expect("loop"))
				return failure(format, "\"outer loop\" expected" + where());
			for (auto& corner : facet.corners)
				if (!expect("vertex") || !readVector(corner))
					return failure(format, "three \"vertex x y z\" lines expected" + where());
			if (!expect("endloop") || !expect("endfacet"))
				return failure(format, "\"endloop\" and \"endfacet\" expected" + where());
			facets.push_back(facet);
			inName = false;
		}
		else if (token == "endsolid")
		{
			// The name may follow; another solid may follow it.
			while (!(token = tokens.next()).empty() && token != "solid")
				;
			if (token.empty())
				break;
			inName = true;
		}
		else if (!inName)
			return failure(format, "unexpected \"" + std::string(token.substr(0, 40)) + "\"" + where());
	}
	return buildMesh(facets, options);
}

}  // namespace

ReadResult readSTL(std::istream& in, const ReadOptions& options)
{
	const std::string data = Detail::readRest(in);
	// Binary files often begin with "solid" too: a size that matches the declared
	// triangle count decides for binary.
	if (data.size() >= 84)
	{
		uint32_t count;
		std::memcpy(&count, data.data() + 80, sizeof(count));
		if (84 + 50 * static_cast<uint64_t>(count) == data.size())
			return readBinary(data, options);
	}
	size_t start = 0;
	while (start < data.size() && Detail::isSpace(data[start]))
		++start;
	if (data.compare(start, 5, "solid") == 0)
		return readAscii(data, options);
	return readBinary(data, options);
}

}  // namespace MeshIO
}  // namespace Kestrova
