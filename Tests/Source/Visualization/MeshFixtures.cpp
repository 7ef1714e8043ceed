#include "Tests/Source/Visualization/MeshFixtures.h"

#include <sstream>

#include "Source/Common/IO.h"

namespace Kestrova {
namespace Robotics {
namespace Testing {

void registerPathHandlersOnce()
{
	// A function-local static is initialised once even when callers run concurrently, so later
	// calls skip the registration entirely.
	static const bool registered = [] {
		IO::registerDefaultPathHandlers();
		IO::PathHandler memory;
		memory.name = "MeshTest";
		// rfind with position 0 can only match at the start, which makes this a prefix test.
		memory.canHandle = [](const std::string& path) { return path.rfind("meshtest://", 0) == 0; };
		// An empty optional means these files exist only as the bytes returned by read.
		memory.resolveToFilesystem = [](const std::string&) { return std::optional<Filesystem::Path>(); };
		memory.read = [](const std::string& path) -> std::optional<ByteBuffer> {
			if (path == "meshtest://triangle.dae")
				return ByteBuffer::fromString(collada({colladaTriangle()}, ""));
			if (path == "meshtest://triangle.ply")
				return ByteBuffer::fromString(plyTriangle({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
			return std::nullopt;
		};
		IO::registerPathHandler(memory);
		return true;
	}();
	(void)registered;
}

std::string plyTriangle(const std::vector<Eigen::Vector3d>& corners)
{
	std::ostringstream text;
	text << "ply\nformat ascii 1.0\nelement vertex " << corners.size()
		 << "\nproperty double x\nproperty double y\nproperty double z\nelement face 1\n"
			"property list uchar int vertex_indices\nend_header\n";
	for (const auto& corner : corners)
		text << corner.x() << ' ' << corner.y() << ' ' << corner.z() << '\n';
	// The single face always joins vertices 0, 1 and 2, so at least three corners are needed; any
	// further corners are listed as vertices but left out of the face.
	text << "3 0 1 2\n";
	return text.str();
}

std::string collada(const std::vector<ColladaGeometry>& geometries, const std::string& upAxis)
{
	std::ostringstream effects, materials, meshes, nodes;
	// The geometry's index g names its effect, material, geometry and node (effect0, material0 and
	// so on), which is how these elements refer to one another.
	for (size_t g = 0; g < geometries.size(); ++g)
	{
		const auto& geometry = geometries[g];
		const std::string id = std::to_string(g);
		effects << "<effect id=\"effect" << id << "\"><profile_COMMON><technique sid=\"common\"><phong><diffuse><color>"
				<< geometry.diffuse.x() << ' ' << geometry.diffuse.y() << ' ' << geometry.diffuse.z()
				<< " 1</color></diffuse></phong></technique></profile_COMMON></effect>\n";
		materials << "<material id=\"material" << id << "\"><instance_effect url=\"#effect" << id << "\"/></material>\n";
		// The float_array count is the number of scalars: a triangle's 3 positions give 9, while
		// the accessor below counts 3 points with a stride of 3.
		meshes << "<geometry id=\"geometry" << id << "\"><mesh>\n<source id=\"positions" << id << "\"><float_array id=\"array"
			   << id << "\" count=\"" << 3 * geometry.positions.size() << "\">";
		for (const auto& position : geometry.positions)
			meshes << position.x() << ' ' << position.y() << ' ' << position.z() << ' ';
		// The polylist count is the number of polygons, vcount gives each polygon's corner count
		// and p gives the position indices. Its material symbol "surface" is bound to this
		// geometry's material in the node.
		meshes << "</float_array><technique_common><accessor source=\"#array" << id << "\" count=\"" << geometry.positions.size()
			   << "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
				  "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
			   << "<vertices id=\"vertices" << id << "\"><input semantic=\"POSITION\" source=\"#positions" << id
			   << "\"/></vertices>\n<polylist material=\"surface\" count=\"" << geometry.counts.size()
			   << "\"><input semantic=\"VERTEX\" source=\"#vertices" << id << "\" offset=\"0\"/><vcount>";
		for (int count : geometry.counts)
			meshes << count << ' ';
		meshes << "</vcount><p>";
		for (int index : geometry.indices)
			meshes << index << ' ';
		meshes << "</p></polylist>\n</mesh></geometry>\n";
		nodes << "<node id=\"node" << id << "\"><instance_geometry url=\"#geometry" << id
			  << "\"><bind_material><technique_common><instance_material symbol=\"surface\" target=\"#material" << id
			  << "\"/></technique_common></bind_material></instance_geometry></node>\n";
	}
	// upAxis is spliced into the asset block right after the meter unit, so an empty string writes
	// no up axis.
	return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
		   "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
		   "<asset><unit name=\"meter\" meter=\"1\"/>" +
		upAxis +
		"</asset>\n"
		"<library_effects>\n" +
		effects.str() + "</library_effects>\n<library_materials>\n" + materials.str() +
		"</library_materials>\n<library_geometries>\n" + meshes.str() +
		"</library_geometries>\n<library_visual_scenes><visual_scene id=\"scene\">\n" + nodes.str() +
		"</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";
}

ColladaGeometry colladaTriangle(const Eigen::Vector3f& diffuse)
{
	ColladaGeometry geometry;
	geometry.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	geometry.counts = {3};
	geometry.indices = {0, 1, 2};
	geometry.diffuse = diffuse;
	return geometry;
}

}  // namespace Testing
}  // namespace Robotics
}  // namespace Kestrova
