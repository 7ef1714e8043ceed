#include "tools/MeshGenerator/UniversalRobotMeshes.h"

#include <functional>
#include <utility>
#include <vector>

namespace Kestrova {
namespace Tools {
namespace {

const Colour kGrey{212, 214, 217};
/// Height of the base plate, and of the top of the dark joint ring on it, where the
/// shoulder's housing begins (metres, base frame). Ring and housing have one
/// radius: were they to overlap, two surfaces in one place would show in
/// speckles of both colours, as no depth test can order them.
constexpr double kBasePlateTop = 0.045;
constexpr double kBaseRingTop = 0.06;

using Eigen::Vector3d;

// Link frames as in the arm's URDF: every joint turns about the z axis of its
// child link; each link carries the housing of the joint that follows it.
void base(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), arm.baseRadius, 0.0, kBasePlateTop, 0.006, kGrey);
	mesh.addCylinderAlong(
		Vector3d::Zero(), Vector3d::UnitZ(), arm.shoulderRadius, kBasePlateTop, kBaseRingTop, 0.0, arm.capColour);
}

void shoulder(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	const Vector3d liftAxis = -Vector3d::UnitY();
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), arm.shoulderRadius, -(arm.d1 - kBaseRingTop), 0.0, 0.0, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), liftAxis, arm.shoulderRadius, -0.9 * arm.shoulderRadius,
		arm.shoulderOffset + 0.9 * arm.shoulderRadius, 0.012, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), liftAxis, 0.85 * arm.shoulderRadius, -0.9 * arm.shoulderRadius - 0.006,
		-0.9 * arm.shoulderRadius, 0.0, arm.capColour);
}

void upperArm(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	const Vector3d elbow(arm.a2, 0.0, 0.0);
	mesh.addCylinderAlong(
		Vector3d(0.0, 0.0, arm.shoulderOffset), -Vector3d::UnitX(), arm.upperArmRadius, 0.0, -arm.a2, 0.0, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.85 * arm.shoulderRadius,
		arm.shoulderOffset + 0.9 * arm.shoulderRadius, arm.shoulderOffset + 0.9 * arm.shoulderRadius + 0.006, 0.0, arm.capColour);
	mesh.addCylinderAlong(elbow, Vector3d::UnitZ(), arm.elbowRadius, arm.elbowOffset - 0.9 * arm.elbowRadius,
		arm.shoulderOffset + 0.9 * arm.elbowRadius, 0.01, kGrey);
}

void forearm(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	const Vector3d wrist(arm.a3, 0.0, 0.0);
	mesh.addCylinderAlong(Vector3d(0.0, 0.0, arm.elbowOffset), -Vector3d::UnitX(), arm.forearmRadius, 0.0, -arm.a3, 0.0, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.85 * arm.elbowRadius,
		arm.elbowOffset - 0.9 * arm.elbowRadius - 0.006, arm.elbowOffset - 0.9 * arm.elbowRadius, 0.0, arm.capColour);
	mesh.addCylinderAlong(wrist, Vector3d::UnitZ(), arm.wristRadius, arm.elbowOffset - 0.9 * arm.wristRadius,
		arm.d4 + 0.9 * arm.wristRadius, 0.008, kGrey);
}

void wrist1(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	mesh.addCylinderAlong(Vector3d::Zero(), -Vector3d::UnitY(), arm.wristRadius, 0.3 * arm.wristRadius,
		arm.d5 + 0.9 * arm.wristRadius, 0.008, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.85 * arm.wristRadius, 0.9 * arm.wristRadius,
		0.9 * arm.wristRadius + 0.005, 0.0, arm.capColour);
}

void wrist2(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	mesh.addCylinderAlong(
		Vector3d::Zero(), Vector3d::UnitY(), arm.wristRadius, 0.3 * arm.wristRadius, arm.d6 - 0.012, 0.008, kGrey);
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.85 * arm.wristRadius, 0.9 * arm.wristRadius,
		0.9 * arm.wristRadius + 0.005, 0.0, arm.capColour);
}

void wrist3(MeshBuilder& mesh, const UniversalRobotDimensions& arm)
{
	mesh.addCylinderAlong(Vector3d::Zero(), Vector3d::UnitZ(), 0.8 * arm.wristRadius, -0.012, 0.0, 0.0, arm.capColour);
	// A mark on the tool flange shows how far the last joint has turned.
	mesh.addBox(Vector3d(0.6 * arm.wristRadius, 0.0, -0.004), Vector3d(0.005, 0.005, 0.005), kGrey);
}

}  // namespace

bool writeUniversalRobotMeshes(const std::string& directory, const UniversalRobotDimensions& arm)
{
	using Builder = std::function<void(MeshBuilder&, const UniversalRobotDimensions&)>;
	const std::vector<std::pair<const char*, Builder>> parts = {
		{"base", base},
		{"shoulder", shoulder},
		{"upperarm", upperArm},
		{"forearm", forearm},
		{"wrist1", wrist1},
		{"wrist2", wrist2},
		{"wrist3", wrist3},
	};
	for (const auto& [name, build] : parts)
	{
		MeshBuilder mesh;
		build(mesh, arm);
		if (!mesh.writePly(directory + "/" + name + ".ply"))
			return false;
	}
	return true;
}

}  // namespace Tools
}  // namespace Kestrova
