// Runs the loopback UR controller simulator by hand, for trying the plug-in's UR
// streams without a robot: create a UR stream with the address 127.0.0.1 and
// register the printed ports for it, or start the simulator on the standard
// ports (30004, 30002, 29999) with --standard-ports. --fieldbus lets an enabled
// fieldbus hold the registers 0 to 23. Stops on Ctrl-C.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Support/ur_rtde/simulation/ControllerSimulator.h"

int main(int argc, char** argv)
{
	ur_rtde::simulation::ControllerSimulator::Options options;
	for (int i = 1; i < argc; ++i)
	{
		const std::string argument = argv[i];
		if (argument == "--standard-ports")
			options.ports = ur_rtde::ControllerPorts{};
		else if (argument == "--model" && i + 1 < argc)
			options.model = argv[++i];
		else if (argument == "--local")
			options.remoteControl = false;
		else if (argument == "--fieldbus")
			options.fieldbus = true;
		else
		{
			std::cerr << "usage: " << argv[0] << " [--standard-ports] [--model UR5e|UR10e] [--local] [--fieldbus]\n";
			return 2;
		}
	}
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	// Blocked before the simulator's thread starts, so that only sigwait sees them.
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	try
	{
		ur_rtde::simulation::ControllerSimulator simulator(options);
		const ur_rtde::ControllerPorts ports = simulator.ports();
		std::cout << "UR controller simulator (" << options.model << ") on 127.0.0.1: RTDE " << ports.rtde << ", script "
				  << ports.script << ", dashboard " << ports.dashboard << std::endl;
		int received = 0;
		sigwait(&signals, &received);
	}
	catch (const std::exception& error)
	{
		std::cerr << error.what() << std::endl;
		return 1;
	}
	return 0;
}
