/* fenmo-load-module: loads a Linux plug-in module as a host does, from a program that links only
   the C library, and checks that its entry points work:
     fenmo-load-module vst3 MODULE.so CLASS-NAME   ModuleEntry, GetPluginFactory, a class named
                                                   CLASS-NAME among the factory's audio classes
     fenmo-load-module lv2 MODULE.so URI           lv2_descriptor(0) and lv2ui_descriptor(0),
                                                   the first with the plug-in's URI
   The VST3 interfaces are reached through their plain C vtable layout (FUnknown, then
   IPluginFactory), so no SDK header is needed. Prints what it finds; exits 0 when all is well,
   1 when a check fails, 2 on bad usage. Run it with LD_DEBUG=files to see every object loaded. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t tresult;
enum
{
    resultOk = 0
};

/* Pluginterfaces' PFactoryInfo and PClassInfo (fixed-size char fields). */
typedef struct
{
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
} FactoryInfo;

typedef struct
{
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
} ClassInfo;

typedef struct PluginFactory PluginFactory;
typedef struct
{
    tresult (*queryInterface) (PluginFactory*, const char* iid, void** obj);
    uint32_t (*addRef) (PluginFactory*);
    uint32_t (*release) (PluginFactory*);
    tresult (*getFactoryInfo) (PluginFactory*, FactoryInfo*);
    int32_t (*countClasses) (PluginFactory*);
    tresult (*getClassInfo) (PluginFactory*, int32_t index, ClassInfo*);
} PluginFactoryVtable;
struct PluginFactory
{
    const PluginFactoryVtable* vtable;
};

/* The first field of LV2's LV2_Descriptor and LV2UI_Descriptor. */
typedef struct
{
    const char* uri;
} Lv2DescriptorHead;

static void* symbol (void* module, const char* name)
{
    void* address = dlsym (module, name);
    if (address == NULL)
        fprintf (stderr, "fenmo-load-module: the module does not export %s\n", name);
    return address;
}

static int checkVst3 (void* module, const char* className)
{
    int (*moduleEntry) (void*) = (int (*) (void*)) symbol (module, "ModuleEntry");
    int (*moduleExit) (void) = (int (*) (void)) symbol (module, "ModuleExit");
    PluginFactory* (*getFactory) (void) = (PluginFactory * (*) (void) ) symbol (module, "GetPluginFactory");
    if (moduleEntry == NULL || moduleExit == NULL || getFactory == NULL)
        return 1;
    if (! moduleEntry (module))
    {
        fprintf (stderr, "fenmo-load-module: ModuleEntry failed\n");
        return 1;
    }

    int found = 0;
    PluginFactory* factory = getFactory();
    if (factory == NULL)
    {
        fprintf (stderr, "fenmo-load-module: GetPluginFactory returned no factory\n");
    }
    else
    {
        FactoryInfo info;
        memset (&info, 0, sizeof (info));
        if (factory->vtable->getFactoryInfo (factory, &info) == resultOk)
            printf ("factory vendor: %.64s\n", info.vendor);
        const int32_t count = factory->vtable->countClasses (factory);
        for (int32_t i = 0; i < count; ++i)
        {
            ClassInfo c;
            memset (&c, 0, sizeof (c));
            if (factory->vtable->getClassInfo (factory, i, &c) != resultOk)
                continue;
            printf ("class %d: \"%.64s\" (%.32s)\n", (int) i, c.name, c.category);
            if (strncmp (c.name, className, sizeof (c.name)) == 0
                && strncmp (c.category, "Audio Module Class", sizeof (c.category)) == 0)
                found = 1;
        }
        factory->vtable->release (factory);
        if (! found)
            fprintf (stderr, "fenmo-load-module: no audio module class named \"%s\"\n", className);
    }
    moduleExit();
    return found ? 0 : 1;
}

static int checkLv2 (void* module, const char* uri)
{
    const Lv2DescriptorHead* (*plugin) (uint32_t) =
        (const Lv2DescriptorHead* (*) (uint32_t)) symbol (module, "lv2_descriptor");
    const Lv2DescriptorHead* (*ui) (uint32_t) =
        (const Lv2DescriptorHead* (*) (uint32_t)) symbol (module, "lv2ui_descriptor");
    if (plugin == NULL || ui == NULL)
        return 1;
    const Lv2DescriptorHead* p = plugin (0);
    const Lv2DescriptorHead* u = ui (0);
    printf ("plug-in URI: %s\nUI URI: %s\n", p != NULL ? p->uri : "(none)", u != NULL ? u->uri : "(none)");
    if (p == NULL || p->uri == NULL || strcmp (p->uri, uri) != 0)
    {
        fprintf (stderr, "fenmo-load-module: lv2_descriptor(0) is not the plug-in %s\n", uri);
        return 1;
    }
    if (u == NULL || u->uri == NULL)
    {
        fprintf (stderr, "fenmo-load-module: lv2ui_descriptor(0) returned no UI\n");
        return 1;
    }
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 4 || (strcmp (argv[1], "vst3") != 0 && strcmp (argv[1], "lv2") != 0))
    {
        fprintf (stderr, "usage: fenmo-load-module vst3 MODULE.so CLASS-NAME | lv2 MODULE.so URI\n");
        return 2;
    }
    void* module = dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
    {
        fprintf (stderr, "fenmo-load-module: cannot load %s: %s\n", argv[2], dlerror());
        return 1;
    }
    const int result = strcmp (argv[1], "vst3") == 0 ? checkVst3 (module, argv[3]) : checkLv2 (module, argv[3]);
    dlclose (module);
    if (result == 0)
        printf ("fenmo-load-module: %s loads and works\n", argv[2]);
    return result;
}
