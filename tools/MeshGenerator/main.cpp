// Writes the visual meshes of the embedded robot descriptions below the output
// directory given as the only argument, in the layout of the resource names
// (Robots/franka/franka_description/meshes/visual/..., and
// Robots/universal_robot/ur_description/meshes/<arm>/visual/...).

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/MeshGenerator/PandaMeshes.h"
#include "tools/MeshGenerator/UniversalRobotMeshes.h"

using namespace Kestrova::Tools;

int main(int argc, char** argv)
{
	if (argc != 2)
	{
		std::cerr << "usage: MeshGenerator <output directory>\n";
		return 2;
	}
	const std::string root = argv[1];
	if (!writePandaMeshes(root + "/Robots/franka/franka_description/meshes/visual"))
		return 1;

	const Colour classicBlue{96, 150, 197};
	const Colour eSeriesGrey{62, 66, 72};
	// Published DH lengths of each arm; tube offsets and radii follow its housings.
	const std::vector<std::pair<std::string, UniversalRobotDimensions>> arms = {
		{"ur5",
			{0.089159, -0.425, -0.39225, 0.10915, 0.09465, 0.0823, 0.13585, 0.0165, 0.075, 0.06, 0.05, 0.045, 0.045, 0.038,
				classicBlue}},
		{"ur5e",
			{0.1625, -0.425, -0.3922, 0.1333, 0.0997, 0.0996, 0.138, 0.007, 0.075, 0.06, 0.05, 0.045, 0.045, 0.038, eSeriesGrey}},
		{"ur10",
			{0.1273, -0.612, -0.5723, 0.163941, 0.1157, 0.0922, 0.220941, 0.049, 0.09, 0.075, 0.06, 0.045, 0.055, 0.045,
				classicBlue}},
		{"ur10e",
			{0.1807, -0.6127, -0.57155, 0.17415, 0.11985, 0.11655, 0.176, 0.0393, 0.09, 0.075, 0.06, 0.045, 0.055, 0.045,
				eSeriesGrey}},
	};
	for (const auto& [name, dimensions] : arms)
	{
		if (!writeUniversalRobotMeshes(root + "/Robots/universal_robot/ur_description/meshes/" + name + "/visual", dimensions))
			return 1;
	}
	return 0;
}
