#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Host/Geometry/Mesh.h"

namespace Kestrova {

/// Turns mesh references of robot descriptions and attached objects into meshes:
/// plain paths, "rob://" and "robres://" resources, "file://" references, and
/// "<file>.ksv:mesh<index>" for one mesh of a host data file. The reader is chosen
/// by the (case-insensitive) extension; formats the host does not read go through
/// assimp. Every reference is read once per process: the provider keeps what it
/// loaded and hands out copies, which the caller owns and may change freely.
///
/// Threads: getMesh may run on any number of threads at once (the visualisation's
/// loader pool and the GUI thread). m_mutex guards m_cache: every lookup, insertion
/// and copy out of the cache. Files are read and parsed without the lock, so two
/// threads that miss the same reference both load it and the later one's result
/// stays in the cache; copies already handed out are not affected.
class RobotMeshProvider
{
public:
	/// The process-wide provider, made on first use.
	static RobotMeshProvider& get();

	RobotMeshProvider(const RobotMeshProvider&) = delete;
	RobotMeshProvider& operator=(const RobotMeshProvider&) = delete;

	/// A new copy of the mesh behind the reference, or null when it cannot be read
	/// (nothing is logged here; the host readers log their reasons). With
	/// `convertToMm`, a mesh read for the first time is taken as metres and scaled
	/// to millimetres before it is kept; a later request receives it as kept,
	/// whatever its flag says.
	///
	/// A data-file reference reads the whole file once; an unreadable or damaged
	/// file is remembered as empty, so later references to it fail at once. An
	/// index that is missing, negative, beyond the file's meshes or not a number
	/// gives null. A failed reference of any other kind is tried again next time.
	std::unique_ptr<Mesh> getMesh(std::string reference, bool convertToMm);

private:
	RobotMeshProvider() = default;

	std::unique_ptr<Mesh> getDataFileMesh(const std::string& reference, bool convertToMm);

	std::mutex m_mutex;
	std::unordered_map<std::string, std::vector<std::unique_ptr<Mesh>>> m_cache;
};

/// Scales the mesh's vertices by 1000 about the origin (metres to millimetres).
/// False, and the mesh unchanged, when the result would not be finite.
bool convertMeshToMm(Mesh& mesh);

}  // namespace Kestrova
