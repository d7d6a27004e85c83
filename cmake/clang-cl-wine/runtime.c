/* What the real C runtime gives every MSVC program and Wine's import
 * libraries do not. */
#include <stdint.h>

/* The /GS security cookie: functions with buffers in their frame store it
 * and check it on the way out. The real runtime randomises it at start-up;
 * this one keeps the documented default. */
#ifdef _M_IX86
uintptr_t __security_cookie = 0xBB40E64E;
#else
uintptr_t __security_cookie = 0x00002B992DDFA232;
#endif

void __fastcall __security_check_cookie(uintptr_t cookie)
{
    if (cookie != __security_cookie)
        __fastfail(2); /* FAST_FAIL_STACK_COOKIE_CHECK_FAILURE */
}

/* The stack probe called before a frame above 4 KiB (the programs' receive
 * buffers): it touches each page from the top of the stack down to the new
 * frame, so that Windows' guard page commits them in order. EAX/RAX holds
 * the frame's size. On x86 it also lowers ESP by that much; on x64 the
 * caller does, and the probe keeps every register but the flags. */
#ifdef _M_IX86
__asm__(".intel_syntax noprefix\n"
        ".globl __chkstk\n"
        "__chkstk:\n"
        "    push ecx\n"
        "    lea ecx, [esp+8]\n"              /* the caller's ESP */
        "    sub ecx, eax\n"                  /* the new top of the stack */
        "    mov eax, esp\n"
        "1:  sub eax, 0x1000\n"
        "    cmp eax, ecx\n"
        "    jb 2f\n"
        "    test dword ptr [eax], eax\n"
        "    jmp 1b\n"
        "2:  test dword ptr [ecx], eax\n"
        "    mov eax, esp\n"
        "    mov esp, ecx\n"
        "    mov ecx, dword ptr [eax]\n"      /* the caller's ECX */
        "    push dword ptr [eax+4]\n"        /* the return address, below the new top */
        "    ret\n"
        ".att_syntax\n");
#else
__asm__(".intel_syntax noprefix\n"
        ".globl __chkstk\n"
        "__chkstk:\n"
        "    push rcx\n"
        "    push rax\n"
        "    lea rcx, [rsp+24]\n"             /* the caller's RSP */
        "    sub rcx, rax\n"                  /* the lowest byte of the new frame */
        "    mov rax, rsp\n"
        "1:  sub rax, 0x1000\n"
        "    cmp rax, rcx\n"
        "    jb 2f\n"
        "    test qword ptr [rax], rax\n"
        "    jmp 1b\n"
        "2:  test qword ptr [rcx], rax\n"
        "    pop rax\n"
        "    pop rcx\n"
        "    ret\n"
        ".att_syntax\n");
#endif
