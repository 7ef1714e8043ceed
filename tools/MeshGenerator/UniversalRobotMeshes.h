#pragma once

#include <string>

#include "tools/MeshGenerator/MeshBuilder.h"

namespace Kestrova {
namespace Tools {

/// What the visual meshes of one Universal Robots arm are sized from: its
/// Denavit-Hartenberg lengths (metres) and the look of its housings.
struct UniversalRobotDimensions
{
	double d1;
	double a2;
	double a3;
	double d4;
	double d5;
	double d6;
	/// Offset of the upper-arm tube along the shoulder-lift axis.
	double shoulderOffset;
	/// Offset of the forearm tube along the elbow axis.
	double elbowOffset;
	double baseRadius;
	double shoulderRadius;
	double elbowRadius;
	double wristRadius;
	double upperArmRadius;
	double forearmRadius;
	Colour capColour;
};

/// Writes base.ply, shoulder.ply, upperarm.ply, forearm.ply, wrist1.ply,
/// wrist2.ply and wrist3.ply into directory, each in the frame of its link;
/// false when a file cannot be written.
bool writeUniversalRobotMeshes(const std::string& directory, const UniversalRobotDimensions& arm);

}  // namespace Tools
}  // namespace Kestrova
