#include "app/run_main.hpp"

int main(int argc, char** argv) {
    return quorv::app::run_main(argc, argv);
}
