#include "app_start.h"

int main(int argc, char *argv[])
{
    return RunAffine2D(argc, argv);
}
