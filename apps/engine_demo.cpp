#include <cstdio>

int main()
{
    std::printf("engine demo\n");
    return 0;
}
