// kestrum: loads the service's configuration into the settings record and
// reports by its exit status alone whether that worked.
#include "kestrum/search.hpp"

int main()
{
    if (!kestrum::configReader("config.json", kestrum::appConfig).ok()) return 1;
    return 0;
}
