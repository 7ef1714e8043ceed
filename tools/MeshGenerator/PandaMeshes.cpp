/*
 * Builds a visual mesh for each part of the Panda arm out of cylinders and boxes and writes each
 * one as a PLY file. Each part has its own function that fills a MeshBuilder. writePandaMeshes
 * pairs each function with a file name, builds the mesh and writes it, stopping at the first write
 * that fails. The parts share only the two colour constants, and no state passes from one part to
 * the next.
 */
#include "tools/MeshGenerator/PandaMeshes.h"

#include <functional>
#include <utility>
#include <vector>

#include "tools/MeshGenerator/MeshBuilder.h"

namespace Kestrova {
namespace Tools {
namespace {

const Colour kWhite{235, 235, 232};
const Colour kDark{70, 72, 76};

using Eigen::Vector3d;

// Each link carries the housing of the joint that follows it, so a housing
// (symmetric about its joint axis) looks the same whichever way that joint
// turns. Positions follow the arm's kinematics: joint origins in the frame of
// the preceding link.
void link0(MeshBuilder& mesh)
{
	// The centre z of 0.02 with a half height of 0.02 puts the plate between z = 0 and z = 0.04,
	// so it rests on the link frame's floor.
	mesh.addBox(Vector3d(-0.03, 0.0, 0.02), Vector3d(0.13, 0.1, 0.02), kWhite);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.07, 0.0, 0.25, 0.01, kWhite);
	// The ring overlaps the housing between 0.24 and 0.25, but its radius of 0.072 exceeds the
	// housing's 0.07, so their side surfaces never coincide.
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.072, 0.24, 0.26, 0.0, kDark);
}

void link1(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.065, -0.073, 0.0, 0.0, kWhite);
	// Bottom -0.075 and top 0.075 centre this housing on the joint origin along y.
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitY(), 0.065, -0.075, 0.075, 0.015, kWhite);
}

void link2(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), -Vector3d::UnitY(), 0.058, 0.0, 0.25, 0.0, kWhite);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.067, 0.074, 0.08, 0.0, kDark);
	// Because the axis is -y, this disc spans y = -0.25 to -0.256, just beyond the tube's far end.
	mesh.addCylinderAlong(Vector3d(0.0, -0.25, 0.0), -Vector3d::UnitY(), 0.06, 0.0, 0.006, 0.0, kDark);
}

void link3(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.058, -0.06, 0.03, 0.01, kWhite);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitX(), 0.055, 0.0, 0.0825, 0.0, kWhite);
	mesh.addCylinderAlong(Vector3d(0.0825, 0.0, 0.0), -Vector3d::UnitY(), 0.06, -0.065, 0.065, 0.015, kWhite);
}

void link4(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.062, 0.064, 0.07, 0.0, kDark);
	mesh.addCylinderAlong(Vector3d::Zero(), -Vector3d::UnitX(), 0.055, 0.0, 0.0825, 0.0, kWhite);
	mesh.addCylinderAlong(Vector3d(-0.0825, 0.0, 0.0), Vector3d::UnitY(), 0.055, -0.055, 0.1, 0.015, kWhite);
}

void link5(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.05, -0.284, -0.03, 0.005, kWhite);
	// This ring meets the white tube end to end at z = -0.284, so the two never share a surface.
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.052, -0.29, -0.284, 0.0, kDark);
	mesh.addCylinderAlong(Vector3d::Zero(), -Vector3d::UnitY(), 0.055, -0.06, 0.06, 0.015, kWhite);
}

void link6(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.057, 0.059, 0.065, 0.0, kDark);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitX(), 0.045, 0.0, 0.088, 0.0, kWhite);
	mesh.addCylinderAlong(Vector3d(0.088, 0.0, 0.0), -Vector3d::UnitY(), 0.05, -0.045, 0.04, 0.01, kWhite);
}

void link7(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.045, 0.04, 0.095, 0.005, kWhite);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.04, 0.095, 0.107, 0.0, kDark);
	// A mark on the flange rim shows how far joint 7 has turned.
	mesh.addBox(Vector3d(0.036, 0.0, 0.09), Vector3d(0.008, 0.008, 0.01), kDark);
}

void hand(MeshBuilder& mesh)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.04, 0.0, 0.015, 0.0, kDark);
	mesh.addBox(Vector3d(0.0, 0.0, 0.0365), Vector3d(0.03, 0.1, 0.022), kWhite);
}

void finger(MeshBuilder& mesh)
{
	// The box spans y = 0 to 0.02 and z = 0 to 0.054, so the finger lies on one side of its
	// frame's y axis.
	mesh.addBox(Vector3d(0.0, 0.01, 0.027), Vector3d(0.0095, 0.01, 0.027), kDark);
}

}  // namespace

bool writePandaMeshes(const std::string& directory)
{
	const std::vector<std::pair<const char*, std::function<void(MeshBuilder&)>>> parts = {
		{"link0", link0},
		{"link1", link1},
		{"link2", link2},
		{"link3", link3},
		{"link4", link4},
		{"link5", link5},
		{"link6", link6},
		{"link7", link7},
		{"hand", hand},
		{"finger", finger},
	};
	for (const auto& [name, build] : parts)
	{
		// A fresh builder for each part keeps triangles from earlier parts out of later files.
		MeshBuilder mesh;
		build(mesh);
		// Files written before a failure stay on disk.
		if (!mesh.writePly(directory + "/" + name + ".ply"))
			return false;
	}
	return true;
}

}  // namespace Tools
}  // namespace Kestrova
